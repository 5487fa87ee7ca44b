// Amend and indexing under allocation failure: with the n-th allocation failing, for n = 1, 2,
// 3 ... until the operation succeeds, every failure must leave the target as it was and give
// back all the memory it took.
#include <gtest/gtest.h>

#include "console/startup.h"
#include "core/clone.h"
#include "core/state.h"
#include "eval/apply.h"
#include "eval/execute.h"
#include "eval/index.h"
#include "parse/primitives.h"
#include "verbs/verbs.h"

namespace w {
namespace {

struct Amend : ::testing::Test {
  F before = 0;
  static void SetUpTestSuite() {
    if (!NIL) kinit();
    // The first text run creates the current directory, and the symbol table keeps every
    // name it interns: both stay for the process, so they are made before any test measures.
    K warm = X("`k`a`b`c`d");
    if (warm) cd(warm);
  }
  void SetUp() override { before = mUsed; }
  void TearDown() override {
    failAllocationAfter(0);
    clearError();
    state.unwind.leaving = Unwind::None;
    releaseDeferred();  // dictionaries names resolved through are freed after an evaluation
    EXPECT_EQ(mUsed, before) << "memory leaked or freed twice";
  }
};

// A value written in the language.
K value(cS text) {
  K z = X(text);
  EXPECT_TRUE(z) << text << ": " << state.unwind.errmsg;
  return z;
}

// The derived verb holding only the primitive row r, as an assignment builds it.
K verb(V r) {
  K d = Kv();
  K code = newK(-4, 2);
  kVK(d, CODE) = code;
  codeItems(code)[0] = r;
  return d;
}

bool same(K a, K b) {
  if (!a || !b) return a == b;
  if (a->t != b->t || a->n != b->n) return false;
  if (a->t == T_LIST || a->t == T_DICT) {
    for (I i = 0; i < a->n; i++)
      if (!same(kK(a)[i], kK(b)[i])) return false;
    return true;
  }
  if (a->t == T_NIL) return true;
  return std::memcmp(kV(a), kV(b), static_cast<size_t>(sz(a->t, a->n)) - sizeof(k0)) == 0;
}

// Runs op until it succeeds, failing one more allocation each time; returns the failures seen.
template <class Op, class Check>
int untilSuccess(Op op, Check check) {
  int failures = 0;
  for (I n = 1; n < 2000; n++) {
    F used = mUsed;
    failAllocationAfter(n);
    bool ok = op();
    failAllocationAfter(0);
    if (ok) break;
    failures++;
    EXPECT_STREQ(state.unwind.errmsg, "wsfull") << "n = " << n;
    EXPECT_EQ(mUsed, used) << "n = " << n;
    check(n);
    clearError();
    state.unwind.leaving = Unwind::None;
  }
  return failures;
}

TEST_F(Amend, ValueFormFailuresReleaseTheirCopy) {
  K target = value("(1 2 3;\"ab\";.,(`k;3))");
  K original = kclone(target);
  K path = value("(0 1;0)");
  K y = value("(9;\"z\")");
  K colon = verb(offsetColon);
  K result = nullptr;
  int failures =
      untilSuccess([&] { return (result = dot_tetradic(target, path, colon, y)) != nullptr; },
                   [&](I n) { EXPECT_TRUE(same(target, original)) << "n = " << n; });
  EXPECT_GT(failures, 0);
  K expected = value("(9 2 3;\"zb\";.,(`k;3))");
  EXPECT_TRUE(same(result, expected));
  EXPECT_TRUE(same(target, original));
  for (K x : {target, original, path, y, colon, result, expected}) cd(x);
}

// In place, several places at once: a vector that turns into a list part way, a list, the
// entries of a dictionary and entries created on the way. A failure puts back every place
// already changed and takes back every entry made.
TEST_F(Amend, InPlaceFailuresLeaveTheVariableAsItWas) {
  struct Case {
    cS target, path, y, expected;
    V verbRow;
  };
  V plusRow = item(rowPlus);
  const Case cases[] = {
      {"1 2 3 4", ",0 1 1", "(1;2.5;1)", "(2;5.5;3;4)", plusRow},
      {"(1;\"ab\";`c)", ",0 0", "10 20", "(31;\"ab\";`c)", plusRow},
      {".((`a;1);(`b;2))", ",`a`b`a", "(1;2;3)", ".((`a;5);(`b;4))", plusRow},
      {".,(`a;1)", ",`b`c`d", "(`x;2;3)", ".((`a;1);(`b;`x);(`c;2);(`d;3))", offsetColon},
  };
  for (const Case& c : cases) {
    K slot = value(c.target);
    K original = kclone(slot);
    K path = value(c.path);
    K y = value(c.y);
    K f = verb(c.verbRow);
    int failures =
        untilSuccess([&] { return amendInPlace(&slot, path, f, y) != 0; },
                     [&](I n) { EXPECT_TRUE(same(slot, original)) << c.target << " n = " << n; });
    EXPECT_GT(failures, 0) << c.target;
    K expected = value(c.expected);
    EXPECT_TRUE(same(slot, expected)) << c.target;
    for (K x : {slot, original, path, y, f, expected}) cd(x);
  }
}

TEST_F(Amend, IndexingFailuresReleaseWhatTheyBuilt) {
  K m = value("(1 2 3;4 5 6;(`a;\"b\"))");
  K path = value("(0 1;1 2)");
  K result = nullptr;
  int failures = untilSuccess([&] { return (result = of(m, path)) != nullptr; }, [](I) {});
  EXPECT_GT(failures, 0);
  K expected = value("(2 3;5 6)");
  EXPECT_TRUE(same(result, expected));
  for (K x : {m, path, result, expected}) cd(x);
}

}  // namespace
}  // namespace w
