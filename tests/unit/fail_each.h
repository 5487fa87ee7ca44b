// Runs an operation with its first, second, third … allocation made to fail, until it succeeds:
// each failure must be "wsfull" and give back everything it had built.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "core/k.h"
#include "core/state.h"

namespace w {

inline void failEachAllocation(const std::function<K()>& operation, I limit = 200) {
  for (I n = 1;; n++) {
    F before = mUsed;
    failAllocationAfter(n);
    K r = operation();
    failAllocationAfter(0);
    if (r) {
      cd(r);
      EXPECT_EQ(mUsed, before);
      break;
    }
    EXPECT_STREQ(state.unwind.errmsg, "wsfull") << n << " " << state.unwind.errdetail;
    EXPECT_EQ(mUsed, before) << n;
    ASSERT_LT(n, limit);
  }
}

}  // namespace w
