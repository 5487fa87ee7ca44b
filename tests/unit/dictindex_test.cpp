// Key lookup in dictionaries of every size, and the index kept in step with the entry list as
// it grows, shrinks, moves, is copied and is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/startup.h"
#include "core/clone.h"
#include "core/dictindex.h"
#include "core/symbols.h"

namespace w {
namespace {

struct DictIndex : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
    for (int i = 0; i < 20000; i++) key(i);  // interned once, before anything is measured
  }
  void SetUp() override { before = mUsed; }
  void TearDown() override { EXPECT_EQ(mUsed, before) << "memory in use did not return"; }
  F before = 0;

  static S key(int i) { return sp(("k" + std::to_string(i)).c_str()); }
  // Appends entries for keys from .. to - 1, each with its number as the value.
  static void add(K* d, int from, int to) {
    for (int i = from; i < to; i++) {
      K e = newE(key(i), Ki(i));
      ASSERT_TRUE(kap(d, &e));
      cd(e);
    }
  }
  static K make(int n) {
    K d = Kd();
    add(&d, 0, n);
    return d;
  }
  // Every key 0 .. n - 1 at its place of insertion, and keys n .. n + 9 missing.
  static void expectKeys(K d, int n) {
    for (int i = 0; i < n + 10; i++)
      EXPECT_EQ(dictFind(d, key(i)), i < n ? i : -1) << "key " << i << " of " << n;
  }
};

TEST_F(DictIndex, EveryKeyAtItsPlaceWhateverTheSize) {
  for (int n : {0, 1, 11, 12, 13, 100, 20000 - 10}) {
    K d = make(n);
    expectKeys(d, n);
    cd(d);
  }
}

TEST_F(DictIndex, EntriesAddedAfterTheIndexAreFound) {
  K d = make(50);
  expectKeys(d, 50);
  add(&d, 50, 5000);  // grows through several blocks, so the dictionary moves
  expectKeys(d, 5000);
  cd(d);
}

TEST_F(DictIndex, EntriesTakenOffTheEndAndOthersPutThere) {
  K d = make(100);
  expectKeys(d, 100);
  while (d->n > 60) {
    d->n--;
    cd(kK(d)[d->n]);
    kK(d)[d->n] = nullptr;
  }
  // The same places again, with keys the index has not seen there, before any lookup.
  for (int i = 0; i < 40; i++) {
    K e = newE(key(1000 + i), Ki(i));
    ASSERT_TRUE(kap(&d, &e));
    cd(e);
  }
  EXPECT_EQ(dictFind(d, key(70)), -1);
  EXPECT_EQ(dictFind(d, key(1000)), 60);
  EXPECT_EQ(dictFind(d, key(1039)), 99);
  EXPECT_EQ(dictFind(d, key(59)), 59);
  d->n--;
  cd(kK(d)[d->n]);
  kK(d)[d->n] = nullptr;
  expectKeys(d, 60);
  cd(d);
}

TEST_F(DictIndex, ACopyAndAFreshDictionaryInTheSameBlock) {
  K d = make(300);
  expectKeys(d, 300);
  K copy = kclone(d);
  cd(d);
  expectKeys(copy, 300);
  cd(copy);
  // A new dictionary of the same size may take the freed block: no index may carry over.
  K other = Kd();
  add(&other, 5000, 5300);
  EXPECT_EQ(dictFind(other, key(0)), -1);
  EXPECT_EQ(dictFind(other, key(5299)), 299);
  cd(other);
}

TEST_F(DictIndex, TheFirstOfTwoEqualKeysWins) {
  K d = make(20);
  K e = newE(key(3), Ki(99));
  ASSERT_TRUE(kap(&d, &e));
  cd(e);
  EXPECT_EQ(dictFind(d, key(3)), 3);
  cd(d);
}

TEST_F(DictIndex, ManyIndexedDictionariesAtOnce) {
  std::vector<K> all;
  for (int j = 0; j < 300; j++) all.push_back(make(20 + j % 7));
  for (int j = 0; j < 300; j++) expectKeys(all[j], 20 + j % 7);
  for (int j = 0; j < 300; j += 2) cd(all[j]);
  for (int j = 1; j < 300; j += 2) expectKeys(all[j], 20 + j % 7);
  for (int j = 1; j < 300; j += 2) cd(all[j]);
}

}  // namespace
}  // namespace w
