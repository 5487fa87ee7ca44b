// Growing a value where it stands must give exactly what x,y gives, for every pairing of kinds
// it accepts, and leave what it declines untouched.
#include <gtest/gtest.h>

#include "console/startup.h"
#include "core/clone.h"
#include "core/state.h"
#include "eval/execute.h"
#include "eval/index.h"
#include "verbs/verbs.h"

namespace w {
namespace {

TEST(AppendInPlace, GivesWhatJoinGives) {
  if (!NIL) kinit();
  cS lefts[] = {"!0", "1 2",       "\"\"",    "\"ab\"",  "`a`b", "1.5 2",
                "()", "(1;\"x\")", "(1 2;3)", ",\"ab\"", "0#`"};
  cS rights[] = {"3",      "3 4", "!0",      "\"c\"", "\"cd\"", "`c",  "()",  ",\"z\"",
                 "(1;`a)", "2.5", "1.5 2.5", ".()",   "_n",     "{x}", "\"\""};
  int accepted = 0;
  for (cS l : lefts) {
    for (cS r : rights) {
      K x = X(l), y = X(r);
      ASSERT_TRUE(x && y) << l << " , " << r;
      K joined = join(x, y);
      K grown = kclone(x);
      ASSERT_TRUE(joined && grown);
      I done = appendInPlace(&grown, y);
      EXPECT_GE(done, 0) << l << " , " << r;
      K same = match(done ? grown : x, done ? joined : grown);
      EXPECT_TRUE(same && Ik(same))
          << l << " , " << r << (done ? ": differs from join" : ": changed though declined");
      if (done && grown->t != joined->t) ADD_FAILURE() << l << " , " << r << ": type " << grown->t;
      accepted += done > 0;
      cd(same);
      cd(grown);
      cd(joined);
      cd(x);
      cd(y);
    }
  }
  EXPECT_GT(accepted, 40);
}

TEST(AppendInPlace, DeclinesAValueHeldTwice) {
  if (!NIL) kinit();
  K x = X("1 2 3"), y = X("4");
  K alias = ci(x);
  K slot = x;
  EXPECT_EQ(appendInPlace(&slot, y), 0);
  EXPECT_EQ(x->n, 3);
  cd(alias);
  cd(x);
  cd(y);
}

// With a block request refused, growing fails as a whole: the value is as it was (with perhaps
// more room) and nothing else is kept, for a vector and for a list taking a vector's items.
TEST(AppendInPlace, AFailedGrowthLeavesTheValueWhole) {
  if (!NIL) kinit();
  for (cS l : {"1 2 3", "(1;\"x\")"}) {
    K y = X("!100");
    for (I n = 1;; n++) {
      K x = X(l);
      F before = mUsed;
      K grown = kclone(x);
      failAllocationAfter(n);
      I done = appendInPlace(&grown, y);
      failAllocationAfter(0);
      if (done > 0) {
        EXPECT_EQ(grown->n, x->n + 100);
        cd(grown);
        cd(x);
        break;
      }
      EXPECT_EQ(done, -1);
      K same = match(grown, x);
      EXPECT_TRUE(same && Ik(same)) << l << ", failing request " << n;
      cd(same);
      cd(grown);
      EXPECT_EQ(mUsed, before) << l << ", failing request " << n;
      cd(x);
      clearError();
      state.unwind.leaving = Unwind::None;
      ASSERT_LT(n, 200);
    }
    cd(y);
  }
}

// Growth by doubling from a pooled block across the largest pool class into a block mapped on its
// own: the items stay, the statistics follow the class, large blocks stay on huge-page
// boundaries, and everything goes back when the value dies.
TEST(AppendInPlace, GrowthAcrossBlockClassesKeepsItemsAndStatistics) {
  if (!NIL) kinit();
  F used = mUsed, allocated = mAlloc;
  K x = newK(-T_INT, 0);
  ASSERT_TRUE(x);
  I n = 0;
  for (I target : {I(100), I(10000), I(1) << 20, (I(1) << 23) + 1}) {
    ASSERT_TRUE(kexpander(&x, target));
    for (I i = n; i < target; i++) kI(x)[i] = i;
    x->n = n = target;
    I block = I(1) << kclass(x);
    EXPECT_EQ(mUsed - used, static_cast<F>(block)) << target;
    if (kclass(x) > KP_MAX) { EXPECT_EQ(mAlloc - allocated, static_cast<F>(block)) << target; }
#ifndef W_OBJECT_HEAP
    if (block >= (I(1) << 21)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(x) & ((uintptr_t(1) << 21) - 1), 0u);
    }
#endif
    I wrong = 0;
    for (I i = 0; i < n; i++) wrong += kI(x)[i] != i;
    EXPECT_EQ(wrong, 0) << target;
  }
  EXPECT_GT(kclass(x), KP_MAX);
  cd(x);
  EXPECT_EQ(mUsed, used);
}

// A refused request while growing a block mapped on its own leaves the value as it was.
TEST(AppendInPlace, AFailedGrowthOfALargeBlockLeavesItWhole) {
  if (!NIL) kinit();
  K x = X("!20000");
  ASSERT_TRUE(x);
  F used = mUsed;
  K y = x;
  failAllocationAfter(1);
  EXPECT_EQ(kexpander(&y, 40000), 0);
  failAllocationAfter(0);
  EXPECT_EQ(y, x);
  EXPECT_EQ(x->n, 20000);
  EXPECT_EQ(kI(x)[19999], 19999);
  EXPECT_EQ(mUsed, used);
  clearError();
  state.unwind.leaving = Unwind::None;
  cd(x);
}

}  // namespace
}  // namespace w
