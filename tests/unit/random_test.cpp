// The generator against the standard library's MT19937-64, the sorted sampler's invariants over
// sparse and dense samples, and the batch find checked item by item against the single find.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/startup.h"
#include "core/random.h"
#include "core/state.h"
#include "core/symbols.h"
#include "verbs/find.h"
#include "verbs/verbs.h"

namespace w {
namespace {

// Checks seeded random words, sorted sampling and batch lookup against independent references or
// stated invariants. The fixture initialises the interpreter once if no earlier suite has, then
// clears the error and the unwinding flag before each test, so state left by another test cannot
// leak in. The lookup tests build typed lists and pass them to a shared comparison helper, while
// their callers keep ownership of the lists.
struct Random : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override {
    clearError();
    state.unwind.leaving = Unwind::None;
  }
};

TEST_F(Random, SameWordsAsTheStandardEngine) {
  randomInit();
  std::mt19937_64 reference(static_cast<uint64_t>(SEED));
  for (int i = 0; i < 2000; i++) ASSERT_EQ(genrand64_int64(), reference()) << "word " << i;
  init_genrand64(5489);
  for (int i = 0; i < 9999; i++) (void)genrand64_int64();
  // The standard fixes the 10000th output of a 64-bit Mersenne Twister seeded with 5489 at this
  // value, hence the 9999 words discarded first.
  EXPECT_EQ(genrand64_int64(), 9981545732273789042ull);
  // Reseeding is needed because the generator state is global and the check above moved it; the
  // next draw must be the first word for SEED.
  randomInit();
  F r = genrand64_real2();
  // Dropping 11 of 64 bits leaves 53, and dividing by 2^53 gives an exact double in [0, 1).
  EXPECT_EQ(
      r, static_cast<F>(std::mt19937_64(static_cast<uint64_t>(SEED))() >> 11) / 9007199254740992.0);
}

TEST_F(Random, SamplesAreSortedDistinctAndInRange) {
  struct Case {
    I n, N;
  };
  for (Case c : std::vector<Case>{{0, 10},
                                  {1, 1},
                                  {1, 10},
                                  {2, 3},
                                  {5, 1000},
                                  {7, 100000},
                                  {76, 1000},
                                  {77, 1000},
                                  {1000, 1000},
                                  {3, 1LL << 40},
                                  {300, 1LL << 62}}) {
    // One slot beyond the sample holds -7, which no valid position can equal, so an overrun shows
    // up afterwards.
    std::vector<I> a(static_cast<size_t>(c.n) + 1, -7);
    vitter(a.data(), c.n, c.N);
    for (I i = 0; i < c.n; i++) {
      ASSERT_GE(a[i], 0) << c.n << " of " << c.N;
      ASSERT_LT(a[i], c.N) << c.n << " of " << c.N;
      if (i) { ASSERT_GT(a[i], a[i - 1]) << c.n << " of " << c.N; }
    }
    EXPECT_EQ(a[c.n], -7) << "wrote past " << c.n;
  }
  // Every position is reachable and about equally likely in a sparse sample.
  std::vector<I> hits(10);
  for (int r = 0; r < 20000; r++) {
    I a[3];
    vitter(a, 3, 1000);
    // 20000 rounds of 3 positions make 60000 hits over ten buckets of 100 positions, so about 6000
    // are expected in each.
    for (I v : a) hits[v / 100]++;
  }
  for (I h : hits) EXPECT_NEAR(static_cast<F>(h), 6000.0, 400.0);
}

// A negative type code makes a vector; the caller owns the result and must release it with cd.
K intVector(const std::vector<I>& v) {
  K z = newK(-T_INT, static_cast<I>(v.size()));
  for (size_t i = 0; i < v.size(); i++) kI(z)[i] = v[i];
  return z;
}

K floatVector(const std::vector<F>& v) {
  K z = newK(-T_FLOAT, static_cast<I>(v.size()));
  for (size_t i = 0; i < v.size(); i++) kF(z)[i] = v[i];
  return z;
}

// findEach must give, for every item, exactly what find gives for that item alone.
void expectSameAsFind(K a, K b) {
  K all = findEach(a, b);
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->t, -T_INT);
  ASSERT_EQ(all->n, b->n);
  for (I j = 0; j < b->n; j++) {
    // The last branch takes b as symbols, so b must be an int, float, char or symbol vector.
    K item = b->t == -T_INT     ? Ki(kI(b)[j])
             : b->t == -T_FLOAT ? Kf(kF(b)[j])
             : b->t == -T_CHAR  ? Kc(kC(b)[j])
                                : Ks(kS(b)[j]);
    K one = find(a, item);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(kI(all)[j], Ik(one)) << "item " << j << " of a " << a->t << " list of " << a->n;
    cd(one);
    cd(item);
  }
  cd(all);
}

TEST_F(Random, BatchFindMatchesSingleFind) {
  std::mt19937_64 g(42);
  for (I n : {5, 100, 5000}) {
    std::vector<I> ints(static_cast<size_t>(n));
    std::vector<F> floats(static_cast<size_t>(n));
    for (I i = 0; i < n; i++) {
      // For n = 100 the values run from -25 to 74, and drawing n values from n possibilities makes
      // duplicates likely, so which match is reported matters.
      ints[i] = static_cast<I>(g() % static_cast<uint64_t>(n)) - n / 4;
      // Eighths are exact in binary, so equal integers give equal floats.
      floats[i] = static_cast<F>(ints[i]) / 8.0;
    }
    // Special values are written after the floats are derived, so the integer null is not scaled
    // into a float. The smallest n must leave room for indexes 0 to 2.
    ints[0] = IN;
    floats[1] = FN;
    floats[2] = FI;
    std::vector<I> wantedInts;
    std::vector<F> wantedFloats;
    for (I j = 0; j < 300; j++) {
      // For n = 100 the targets run from -50 to 149, past both ends of the stored range, giving
      // misses as well as hits.
      I k = static_cast<I>(g() % static_cast<uint64_t>(2 * n)) - n / 2;
      wantedInts.push_back(k);
      F f = static_cast<F>(k) / 8.0;
      // Some targets sit a few units in the last place away: equal under the tolerance.
      if (j % 3 == 0) f = std::nextafter(std::nextafter(f, 1e300), 1e300);
      wantedFloats.push_back(f);
    }
    wantedInts.push_back(IN);
    wantedFloats.push_back(FN);
    // Negative zero equals zero but has different bits, so a lookup comparing raw bits would
    // disagree here.
    wantedFloats.push_back(-0.0);
    K ia = intVector(ints), fa = floatVector(floats), ib = intVector(wantedInts),
      fb = floatVector(wantedFloats);
    expectSameAsFind(ia, ib);
    // Mixed pairs check that integers and floats are matched across types as the single find does.
    expectSameAsFind(ia, fb);
    expectSameAsFind(fa, fb);
    expectSameAsFind(fa, ib);
    cd(ia);
    cd(fa);
    cd(ib);
    cd(fb);
  }
  std::string text(3000, 'a');
  // Only a to t occur in the text, so u to z among the 26 targets are misses.
  for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<C>('a' + g() % 20);
  K ca = newK(-T_CHAR, static_cast<I>(text.size()));
  std::memcpy(kC(ca), text.data(), text.size());
  K cb = newK(-T_CHAR, 26);
  for (int i = 0; i < 26; i++) kC(cb)[i] = static_cast<C>('a' + i);
  expectSameAsFind(ca, cb);
  K sa = newK(-T_SYM, 2000), sb = newK(-T_SYM, 50);
  for (I i = 0; i < 2000; i++) kS(sa)[i] = sp(("s" + std::to_string(g() % 1500)).c_str());
  for (I i = 0; i < 50; i++) kS(sb)[i] = sp(("s" + std::to_string(g() % 3000)).c_str());
  expectSameAsFind(sa, sb);
  // Items of another kind are never found.
  expectSameAsFind(sa, cb);
  cd(ca);
  cd(cb);
  cd(sa);
  cd(sb);
}

}  // namespace
}  // namespace w
