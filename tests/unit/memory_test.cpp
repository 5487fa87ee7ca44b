// Pools, statistics, appends, the all-or-nothing check and reference counting.
#include <gtest/gtest.h>

#include "console/startup.h"
#include "core/k.h"
#include "core/state.h"
#include "core/symbols.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

using namespace w;

// While set, the standard library's allocations fail as they would with no memory left.
static bool refuseHeap = false;

// The replaced operators pair malloc with free themselves; g++ sees only the new and the free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (refuseHeap) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Memory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override { before = mUsed; }
  void TearDown() override { EXPECT_EQ(mUsed, before) << "memory in use did not return"; }
  F before = 0;
};

TEST_F(Memory, SizeClassesFollowTheObjectSize) {
  struct Case {
    I t, n;
    int expected;
  } cases[] = {
      {1, 1, 6},    // 24 + 8 bytes
      {0, 5, 6},    // 24 + 5 pointers = 64
      {0, 6, 7},    // one pointer more
      {-3, 39, 6},  // 24 + 39 + NUL = 64
      {-3, 40, 7},  // the NUL needs the next class
      {7, 1, 7},    // eight slots after the header
      {6, 5, 6},    // nil has no data whatever its count
  };
  for (const Case& c : cases) {
    K x = newK(c.t, c.n);
    ASSERT_TRUE(x);
    EXPECT_EQ(kclass(x), c.expected) << "type " << c.t << " count " << c.n;
    EXPECT_EQ(rc(x), 1);
    cd(x);
  }
}

TEST_F(Memory, TheLargestPooledClassAndBeyond) {
  I pooled = ((I(1) << 26) - 24) / 8;  // exactly 2^26 bytes
  K x = newK(-1, pooled);
  ASSERT_TRUE(x);
  EXPECT_EQ(kclass(x), 26);
  K y = newK(-3, (I(1) << 26) - 24);  // one byte more, for the NUL
  ASSERT_TRUE(y);
  EXPECT_EQ(kclass(y), 27);
  kC(y)[y->n - 1] = 'x';
  cd(x);
  cd(y);
}

TEST_F(Memory, StatisticsGrowAndReturn) {
  F used = mUsed, allocated = mAlloc;
  K x = newK(-1, 1000);
  EXPECT_EQ(mUsed, used + 8192);
  EXPECT_GE(mMax, mUsed);
  cd(x);
  EXPECT_EQ(mUsed, used);
  EXPECT_GE(mAlloc, allocated);
}

TEST_F(Memory, NewObjectsAreZeroedAndCountsRefused) {
  K x = newK(0, 4);
  for (I i = 0; i < 4; i++) EXPECT_EQ(kK(x)[i], nullptr);
  cd(x);
  K s = newK(-3, 0);
  EXPECT_EQ(s->n, 0);
  EXPECT_EQ(kC(s)[0], 0);
  cd(s);
  K f = newK(7, 3);
  EXPECT_EQ(f->n, 3);
  for (int slot = 0; slot < TYPE_SEVEN_SIZE; slot++) EXPECT_EQ(kV(f)[slot], nullptr);
  cd(f);
  EXPECT_EQ(newK(-1, II), nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "wsfull");
  clearError();
  state.unwind.leaving = Unwind::None;
}

TEST_F(Memory, AtomsTakenTheQuickWayAreLikeAnyOther) {
  // A block left dirty in the pool comes back cleared.
  K dirty = newK(-1, 4);
  for (I i = 0; i < 4; i++) kI(dirty)[i] = -1;
  cd(dirty);
  F used = mUsed;
  for (I t : {T_INT, T_FLOAT, T_CHAR, T_SYM}) {
    K x = newAtom(t);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->t, t);
    EXPECT_EQ(x->n, 1);
    EXPECT_EQ(kclass(x), 6);
    EXPECT_EQ(rc(x), 1);
    if (t == T_CHAR) {
      EXPECT_EQ(kC(x)[0], 0);
      EXPECT_EQ(kC(x)[1], 0);  // the terminator
    } else {
      EXPECT_EQ(kI(x)[0], 0);
    }
    EXPECT_EQ(mUsed, used + 64);
    cd(x);
  }
  failAllocationAfter(1);
  EXPECT_EQ(Ki(5), nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "wsfull");
  failAllocationAfter(0);
  clearError();
  state.unwind.leaving = Unwind::None;
}

TEST_F(Memory, AppendingTurnsAtomsIntoVectorsAndKeepsTheTerminator) {
  K x = Ki(5);
  I seven = 7;
  ASSERT_TRUE(kap(&x, &seven));
  EXPECT_EQ(x->t, -1);
  EXPECT_EQ(x->n, 2);
  EXPECT_EQ(kI(x)[0], 5);
  EXPECT_EQ(kI(x)[1], 7);
  cd(x);

  K s = newK(-3, 3);
  std::memcpy(kC(s), "abc", 3);
  C d = 'd';
  kap(&s, &d);
  EXPECT_EQ(s->n, 4);
  EXPECT_EQ(kC(s)[4], 0);
  EXPECT_STREQ(kC(s), "abcd");
  cd(s);

  K z = newK(-1, 0);
  EXPECT_EQ(kapn(&z, nullptr, 0), nullptr);
  EXPECT_EQ(z->n, 0);
  cd(z);
}

TEST_F(Memory, AppendingGrowsByDoubling) {
  K s = newK(-3, 39);
  V first = s;
  C c = 'x';
  kap(&s, &c);  // 40 characters and the NUL need 128 bytes
  EXPECT_NE(static_cast<V>(s), first);
  EXPECT_EQ(kclass(s), 7);
  V moved = s;
  while (s->n < 103) kap(&s, &c);
  EXPECT_EQ(static_cast<V>(s), moved);
  kap(&s, &c);  // 104 characters no longer fit
  EXPECT_EQ(kclass(s), 8);
  cd(s);
}

TEST_F(Memory, AppendingToNilMakesAListOfNils) {
  K x = _n();
  K item = Ki(1);
  kap(&x, &item);
  EXPECT_EQ(x->t, 0);
  EXPECT_EQ(x->n, 1);
  EXPECT_EQ(kK(x)[0], NIL);
  cd(item);
  cd(x);
  K f = Kv();
  EXPECT_EQ(kap(&f, &item), nullptr);
  cd(f);
}

TEST_F(Memory, AllOrNothing) {
  K a = Ki(1), b = Ki(2);
  EXPECT_EQ(OOM_CD(0, a, b, KEND), 1);
  EXPECT_EQ(rc(a), 1);
  EXPECT_EQ(OOM_CD(0, a, static_cast<K>(nullptr), b, KEND), 0);  // releases both
  K c = Ki(3);
  EXPECT_EQ(OOM_CD(1, c, KEND), 0);
}

TEST_F(Memory, CountsAreShallow) {
  K inner = newK(-1, 2);
  K list = newK(0, 1);
  kK(list)[0] = inner;
  ci(list);
  EXPECT_EQ(rc(list), 2);
  EXPECT_EQ(rc(inner), 1);  // one direct holder, however often the list is held
  EXPECT_EQ(cd(list), list);
  EXPECT_EQ(rc(inner), 1);

  K outer = newK(0, 1);
  kK(outer)[0] = ci(list);
  EXPECT_EQ(rc(list), 2);
  ci(outer);
  kap(&outer, &inner);  // the appended item gains one reference, its contents none
  EXPECT_EQ(rc(inner), 2);
  cd(list);
  EXPECT_EQ(cd(outer), outer);  // the list and its items live while anyone holds it
  EXPECT_EQ(rc(list), 1);
  EXPECT_EQ(cd(outer), nullptr);
}

TEST_F(Memory, AContainerHeldSeveralTimesIsFreedOnce) {
  K inner = newK(0, 1);
  kK(inner)[0] = Ki(7);
  K outer = newK(0, 3);
  for (int i = 0; i < 3; i++) kK(outer)[i] = ci(inner);
  cd(inner);  // only the outer list holds it now, three times
  EXPECT_EQ(rc(inner), 3);
  cd(outer);
}

TEST_F(Memory, AMillionLevelsBuildCopyAndRelease) {
  K x = Ki(0);
  for (int i = 0; i < 1000000; i++) {
    K wrapper = newK(0, 1);
    kK(wrapper)[0] = x;
    x = wrapper;
  }
  ci(x);
  cd(x);
  cd(x);
}

// Releasing may not ask for memory: with every block request and every heap request refused,
// a deep and wide value of lists, dictionaries and functions still goes back whole.
TEST_F(Memory, ReleaseNeedsNoMemory) {
  S names[100];
  for (int i = 0; i < 100; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "k%d", i);
    names[i] = sp(name);
  }
  before = mUsed;  // interned names stay
  K x = Ki(0);
  for (int i = 0; i < 200000; i++) {
    K wrapper = newK(0, 2);
    ASSERT_TRUE(wrapper);
    kK(wrapper)[0] = x;
    kK(wrapper)[1] = i % 1000 ? newK(-1, 3) : Kv();
    x = wrapper;
  }
  K d = Kd();
  for (int i = 0; i < 100; i++) {
    K e = newE(names[i], ci(x));
    ASSERT_TRUE(kap(&d, &e));
    cd(e);
  }
  cd(x);
  failAllocationAfter(1);
  refuseHeap = true;
  EXPECT_EQ(cd(d), nullptr);
  refuseHeap = false;
  failAllocationAfter(0);
}

TEST_F(Memory, AnInjectedFailureIsWsfull) {
  failAllocationAfter(1);
  EXPECT_EQ(Ki(1), nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "wsfull");
  K ok = Ki(2);
  EXPECT_TRUE(ok);
  cd(ok);
  clearError();
  state.unwind.leaving = Unwind::None;
}

TEST_F(Memory, ConstructorsReleaseWhatTheyBuiltOnFailure) {
  F used = mUsed;
  for (I n = 1; n < 10; n++) {
    failAllocationAfter(n);
    K e = newEntry(LS);
    K f = Kv();
    failAllocationAfter(0);
    cd(e);
    cd(f);
    EXPECT_EQ(mUsed, used) << "failing allocation " << n;
  }
  clearError();
  state.unwind.leaving = Unwind::None;
}

// Blocks held and taken in bulk are distinct, become strings built on other threads, and go
// back as any other; a failing hold takes nothing, and holding again after the free blocks were
// given back to the system serves again.
TEST_F(Memory, BlocksTakenInBulkHoldStringsBuiltOnOtherThreads) {
  const I shortOnes = 5000, longOnes = 300;  // of classes 6 and 8
  I counts[SMALL_CLASS_MAX + 1] = {};
  counts[6] = shortOnes;
  counts[8] = longOnes;
  failAllocationAfter(1);
  EXPECT_FALSE(holdFreeBlocks(counts));
  EXPECT_STREQ(state.unwind.errmsg, "wsfull");
  EXPECT_EQ(mUsed, before);
  clearError();
  state.unwind.leaving = Unwind::None;
  for (int round = 0; round < 2; round++) {
    if (round) (void)returnFreeMemory();
    ASSERT_TRUE(holdFreeBlocks(counts));
    V* small = takeFreeBlocks(6, shortOnes);
    V* large = takeFreeBlocks(8, longOnes);
    K list = newK(T_LIST, shortOnes + longOnes);
    ASSERT_TRUE(list);
    std::thread builder([&] {
      for (I i = 0; i < shortOnes; i++) {
        K x = kK(list)[i] = placeCharVector(small[shortOnes - 1 - i], 6, i % 30);
        std::memset(kC(x), 'a' + static_cast<int>(i % 26), static_cast<size_t>(i % 30));
      }
      for (I i = 0; i < longOnes; i++) {
        K x = kK(list)[shortOnes + i] = placeCharVector(large[i], 8, 200);
        std::memset(kC(x), 'z', 200);
      }
    });
    builder.join();
    std::vector<K> seen(kK(list), kK(list) + list->n);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a block twice";
    for (I i = 0; i < shortOnes; i++) {
      K x = kK(list)[i];
      ASSERT_EQ(x->n, i % 30);
      EXPECT_EQ(kC(x)[x->n], 0);
      if (x->n) { EXPECT_EQ(kC(x)[0], 'a' + i % 26); }
    }
    EXPECT_EQ(kclass(kK(list)[shortOnes]), 8);
    cd(list);
    EXPECT_EQ(mUsed, before);
  }
}

}  // namespace

// Free blocks go back to the system by whole chunks only: a chunk still holding a live object
// stays, every live value reads as it was, and the pools serve again afterwards. The blocks are
// freed in the order they were made and in a scattered one, which the list must be sorted for.
TEST_F(Memory, WhollyFreeChunksGoBackToTheSystem) {
#ifdef W_OBJECT_HEAP
  GTEST_SKIP() << "every object is its own heap block";
#else
  const I n = 200000, kept = 5000, stride = 7919;  // stride is prime to n: a permutation
  for (I order : {I(1), stride}) {
    (void)returnFreeMemory();
    std::vector<K> atoms(static_cast<size_t>(n));
    for (I i = 0; i < n; i++) ASSERT_TRUE(atoms[static_cast<size_t>(i)] = Ki(i));
    K large = newK(-T_INT, 200000);  // a block of a class mapped on its own
    ASSERT_TRUE(large);
    F allocated = mAlloc;
    for (I j = 0; j < n; j++) {
      I i = j * order % n;
      if (i % kept) cd(atoms[static_cast<size_t>(i)]);
    }
    cd(large);
    I given = returnFreeMemory();
    F returned = allocated - mAlloc;  // the pools' part of what was given back
    EXPECT_GE(returned, 100 * 65536 + (I(1) << 21)) << "order " << order;
    EXPECT_LE(returned, static_cast<F>(given));
    EXPECT_LT(returned, allocated);
    for (I i = 0; i < n; i += kept) EXPECT_EQ(Ik(atoms[static_cast<size_t>(i)]), i);
    K again = newK(-T_INT, 200000);
    ASSERT_TRUE(again);
    for (I i = 0; i < n; i++)
      if (i % kept) { ASSERT_TRUE(atoms[static_cast<size_t>(i)] = Ki(-i)); }
    for (I i = 0; i < n; i++) {
      EXPECT_EQ(Ik(atoms[static_cast<size_t>(i)]), i % kept ? -i : i);
      cd(atoms[static_cast<size_t>(i)]);
    }
    cd(again);
  }
#endif
}
