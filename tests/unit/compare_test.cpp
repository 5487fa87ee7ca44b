// Internals of the numeric orders: FC at its tolerance boundaries, deep match on a list nested
// far deeper than any C stack allows, modulus (reached from the language only through the
// dispatcher of !) and the tolerant floor checked against its definition in terms of FC.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>

#include "console/startup.h"
#include "core/state.h"
#include "core/symbols.h"
#include "parse/primitives.h"
#include "verbs/arith.h"
#include "verbs/compare.h"
#include "verbs/verbs.h"

namespace w {
namespace {

struct Numeric : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override {
    clearError();
    state.unwind.leaving = Unwind::None;
  }
};

constexpr F INF = std::numeric_limits<F>::infinity();
constexpr F NaN = std::numeric_limits<F>::quiet_NaN();

F fromBits(uint64_t bits) {
  F f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
uint64_t bitsOf(F f) {
  uint64_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
// The double `units` steps above x (below for negative units), counting through the pattern.
F step(F x, int64_t units) { return fromBits(bitsOf(x) + static_cast<uint64_t>(units)); }

TEST_F(Numeric, FCBoundaries) {
  // A value whose top eight mantissa bits are all ones gets the widest allowance, 1022 units.
  F wide = fromBits(0x3FFFF00000000000ull);
  struct Case {
    F a, b;
    I expected;
  } cases[] = {
      {1.0, 1.0 + 1e-13, 0},
      {1.0, 1.0 + 2e-13, -1},
      {1.0, step(1.0, 512), 0},
      {1.0, step(1.0, 513), -1},
      {step(1.0, 513), 1.0, 1},
      {wide, step(wide, 1022), 0},
      {wide, step(wide, 1023), -1},
      {0.0, -0.0, 0},
      {INF, DBL_MAX, 0},
      {-INF, -DBL_MAX, 0},
      {NaN, NaN, 0},
      {NaN, -INF, -1},
      {-INF, NaN, 1},
      {2.0, -2.0, 1},
      {1e-300, 0.0, 1},
      {-1e-300, 0.0, -1},
      // Zero or subnormal exponents on both sides compare exactly, however close.
      {0.0, 5e-324, -1},
      {1e-323, 5e-324, 1},
      {DBL_MIN, step(DBL_MIN, -1), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FC(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(FC(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST_F(Numeric, MixedComparisonsMapIntegerSpecials) {
  EXPECT_EQ(FC_IF(IN, NaN), 0);
  EXPECT_EQ(FC_IF(II, INF), 0);
  EXPECT_EQ(FC_FI(-INF, NII), 0);
  EXPECT_EQ(FC_IF(IN, -INF), -1);
  EXPECT_EQ(FC_FI(3.0, 3), 0);
  EXPECT_EQ(FC_FI(3.0000000000001, 3), 0);
}

// Lists nested n deep around the integer leaf.
K nested(I n, I leaf) {
  K x = Ki(leaf);
  for (I i = 0; i < n; i++) {
    K list = newK(T_LIST, 1);
    kK(list)[0] = x;
    x = list;
  }
  return x;
}

TEST_F(Numeric, MatchOfAMillionLevels) {
  K a = nested(1000000, 7), b = nested(1000000, 7), c = nested(1000000, 8);
  EXPECT_EQ(matchI(a, b), 1);
  EXPECT_EQ(matchI(a, c), 0);
  EXPECT_EQ(matchI(a, a), 1);
  cd(a);
  cd(b);
  cd(c);
}

TEST_F(Numeric, MatchOfNull) {
  K one = Ki(1);
  EXPECT_EQ(matchI(nullptr, one), 0);
  EXPECT_EQ(matchI(one, nullptr), 0);
  EXPECT_EQ(matchI(nullptr, nullptr), 0);
  cd(one);
}

TEST_F(Numeric, Modulus) {
  struct Case {
    I x, d, expected;
  } ints[] = {{7, 3, 1}, {-7, 3, 2}, {7, -3, -2}, {-7, -3, -1},
              {7, 0, 7}, {-9, 4, 3}, {IN, -1, 0}, {II, 2, 0}};
  for (const Case& c : ints) {
    K x = Ki(c.x), d = Ki(c.d);
    K r = mod(x, d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->t, T_INT);
    EXPECT_EQ(Ik(r), c.expected) << c.x << "!" << c.d;
    cd(r);
    cd(x);
    cd(d);
  }
  struct FloatCase {
    F x, d, expected;
  } floats[] = {{7.5, 2, 1.5},      {-7.5, 2, 0.5},  {1e-14, 1.0, 0.0},
                {-1e-14, 1.0, 0.0}, {2.5, 0.0, 2.5}, {NaN, 1.0, 0.0}};
  for (const FloatCase& c : floats) {
    K x = Kf(c.x), d = Kf(c.d);
    K r = mod(x, d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->t, T_FLOAT);
    EXPECT_EQ(Fk(r), c.expected) << c.x << "!" << c.d;
    cd(r);
    cd(x);
    cd(d);
  }
}

// The integer loops take exact shortcuts below 2^52; they must agree with the rounding-to-
// double definition everywhere, including the large values the shortcuts hand back.
TEST_F(Numeric, IntegerModulusAgreesWithTheDoubleDefinition) {
  std::mt19937_64 random(42);
  const I n = 4000;
  K x = newK(-T_INT, n);
  for (I i = 0; i < n; i++) {
    int shift = static_cast<int>(random() % 63);
    kI(x)[i] = static_cast<I>(random()) >> shift;
  }
  kI(x)[0] = IN;
  kI(x)[1] = II;
  kI(x)[2] = NII;
  for (I d : {I{2}, I{3}, I{-3}, I{64}, I{-1}, I{1000003}, I{1} << 51, (I{1} << 53) + 1, II, IN}) {
    K divisor = Ki(d);
    K r = mod(x, divisor);
    ASSERT_TRUE(r);
    for (I i = 0; i < n; i++) {
      F xf = static_cast<F>(kI(x)[i]), df = static_cast<F>(d);
      F expected = xf - std::floor(xf / df) * df;
      I e = (expected >= -9223372036854775808.0 && expected < 9223372036854775808.0)
                ? static_cast<I>(expected)
                : IN;
      ASSERT_EQ(kI(r)[i], e) << kI(x)[i] << "!" << d;
    }
    cd(r);
    cd(divisor);
  }
  cd(x);
}

// Division of an integer vector by an atom goes through doubles where that is exact.
TEST_F(Numeric, IntegerDivisionByAnAtomTruncates) {
  std::mt19937_64 random(7);
  const I n = 4000;
  K x = newK(-T_INT, n);
  for (I i = 0; i < n; i++) kI(x)[i] = static_cast<I>(random()) >> (random() % 63);
  kI(x)[0] = IN;
  kI(x)[1] = II;
  kI(x)[2] = (I{1} << 52) - 1;
  kI(x)[3] = -(I{1} << 52);
  for (I d : {I{2}, I{-2}, I{3}, I{7}, I{-1000003}, (I{1} << 52) - 1, I{1} << 52, II, IN}) {
    K divisor = Ki(d);
    K r = divide(x, divisor);
    ASSERT_TRUE(r);
    for (I i = 0; i < n; i++) ASSERT_EQ(kI(r)[i], kI(x)[i] / d) << kI(x)[i] << "%" << d;
    cd(r);
    cd(divisor);
  }
  cd(x);
}

TEST_F(Numeric, ModulusErrorsAreTheItemsOwn) {
  K three = Ki(3);
  K text = newK(-T_CHAR, 1);
  EXPECT_FALSE(mod(text, three));
  EXPECT_STREQ(state.unwind.errmsg, "type");
  clearError();
  K list = newK(T_LIST, 2);
  kK(list)[0] = Ki(1);
  kK(list)[1] = Ks(sp("a"));
  EXPECT_FALSE(mod(list, three));
  EXPECT_STREQ(state.unwind.errmsg, "type");
  cd(list);
  cd(text);
  cd(three);
}

// The tolerant floor as defined: ceil when the fraction equals 1 or 0 under FC, else floor.
I floorByDefinition(F e) {
  if (e != e) return IN;
  if (std::isinf(e) || e <= -9223372036854775808.0 || e >= 9223372036854775808.0)
    return e < 0 ? NII : II;
  F f = FF(e);
  bool up = (f > 0 && FC(f, 1.0) == 0) || (f < 0 && FC(f, 0.0) == 0);
  return static_cast<I>(up ? std::ceil(e) : std::floor(e));
}

TEST_F(Numeric, FloorAgreesWithItsDefinition) {
  std::vector<F> values = {0.0,
                           -0.0,
                           5e-324,
                           -5e-324,
                           0.5,
                           -0.5,
                           2.5,
                           -2.5,
                           1e300,
                           -1e19,
                           9.2e18,
                           -9.2e18,
                           4503599627370495.5,
                           -4503599627370495.5,
                           INF,
                           -INF,
                           NaN};
  for (F base : {0.0, 1.0, 2.0, 3.0, -3.0, 1e6, -1e6, 1e15, 12345.0}) {
    for (int64_t units :
         {-1030, -1023, -1022, -1021, -600, -513, -512, -1, 0, 1, 512, 513, 1022, 1023}) {
      values.push_back(step(base, units));
      values.push_back(-step(base, units));
    }
  }
  K x = newK(-T_FLOAT, static_cast<I>(values.size()));
  for (size_t i = 0; i < values.size(); i++) kF(x)[i] = values[i];
  K down = floor_verb(x);
  K up = _ceiling(x);
  ASSERT_TRUE(down && up);
  for (size_t i = 0; i < values.size(); i++) {
    EXPECT_EQ(kI(down)[i], floorByDefinition(values[i])) << values[i];
    I mirrored = static_cast<I>(0 - static_cast<uint64_t>(floorByDefinition(-values[i])));
    EXPECT_EQ(kI(up)[i], mirrored) << values[i];
  }
  cd(up);
  cd(down);
  cd(x);
}

// Small builders for the failure tests.
K ints(std::initializer_list<I> v) {
  K z = newK(-T_INT, static_cast<I>(v.size()));
  I i = 0;
  for (I x : v) kI(z)[i++] = x;
  return z;
}
K list(std::initializer_list<K> v) {
  K z = newK(T_LIST, static_cast<I>(v.size()));
  I i = 0;
  for (K x : v) kK(z)[i++] = x;
  return z;
}

// Every failure, from a bad item deep in a list or from the allocator, releases what was built:
// memory in use returns to where it was, and the operands are untouched.
TEST_F(Numeric, FailuresReleaseEverything) {
  K mixed = list({Ki(1), Kf(2.5), list({Ki(3), Kf(4.5)})});
  K bad = list({Ki(1), Kf(2.5), list({Ki(3), Ks(sp("a"))})});
  K three = ints({1, 2, 3});
  K two = Ki(2);
  struct Case {
    const char* name;
    K (*f)(K, K);
    K a, b;
  } cases[] = {
      {"plus", plus, mixed, three}, {"times", times, three, mixed}, {"power", power, mixed, two},
      {"less", less, mixed, three}, {"equals", equals, two, mixed}, {"dot", _dot, mixed, three},
      {"mod", mod, mixed, two},     {"divide", divide, three, two},
  };
  for (const Case& c : cases) {
    F before = mUsed;
    K z = c.f(bad, c.b == mixed ? three : c.b);
    EXPECT_FALSE(z) << c.name;
    EXPECT_STREQ(state.unwind.errmsg, "type") << c.name;
    cd(z);
    EXPECT_EQ(mUsed, before) << c.name;
    clearError();
    // Fail the first allocation, then the second, and so on until the call succeeds.
    for (I n = 1;; n++) {
      before = mUsed;
      failAllocationAfter(n);
      z = c.f(c.a, c.b);
      failAllocationAfter(0);
      if (z) {
        cd(z);
        EXPECT_EQ(mUsed, before) << c.name;
        break;
      }
      EXPECT_STREQ(state.unwind.errmsg, "wsfull") << c.name << " failing allocation " << n;
      EXPECT_EQ(mUsed, before) << c.name << " failing allocation " << n;
      clearError();
    }
  }
  K copy = list({Ki(1), Kf(2.5), list({Ki(3), Kf(4.5)})});
  EXPECT_EQ(matchI(mixed, copy), 1);
  EXPECT_EQ(rc(mixed), 1);
  cd(copy);
  cd(mixed);
  cd(bad);
  cd(three);
  cd(two);
}

}  // namespace
}  // namespace w
