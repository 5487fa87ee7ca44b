// The symbol table: interning, the balanced tree's shape and invariants, the length-limited
// helpers, and the scratch-slot walks used by the counting sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/startup.h"
#include "core/state.h"
#include "core/symbols.h"

namespace w {
namespace {

struct Symbols : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void TearDown() override { failAllocationAfter(0); }
};

// Swaps in an empty table for the test, so that the tree's exact shape can be checked
// without the names the rest of the process has interned.
struct FreshTable : Symbols {
  N saved = nullptr;
  I savedCount = 0;
  void SetUp() override {
    saved = SYMBOLS;
    savedCount = ns;
    ns = 0;
    SYMBOLS = static_cast<N>(newN());
    ASSERT_NE(SYMBOLS, nullptr);
  }
  void TearDown() override {
    symbolsFree(SYMBOLS);
    SYMBOLS = saved;
    ns = savedCount;
    Symbols::TearDown();
  }
};

cS text(N x) { return static_cast<cS>(x->k); }

// Height of the subtree, checking every balance factor against the real heights.
int checkedHeight(N x) {
  if (!x) return 0;
  int l = checkedHeight(x->c[0]), r = checkedHeight(x->c[1]);
  EXPECT_EQ(x->b, r - l) << "at " << text(x);
  EXPECT_LE(std::abs(r - l), 1) << "at " << text(x);
  return 1 + std::max(l, r);
}

void inOrder(N x, std::vector<std::string>& out) {
  if (!x) return;
  inOrder(x->c[0], out);
  out.push_back(text(x));
  inOrder(x->c[1], out);
}

TEST_F(Symbols, InterningGivesOneCanonicalPointerPerText) {
  char buffer[] = "interning-sample";
  I before = ns;
  S first = sp(buffer);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, buffer);  // a copy, not the caller's storage
  EXPECT_STREQ(first, buffer);
  EXPECT_EQ(ns, before + 1);
  EXPECT_EQ(sp("interning-sample"), first);
  EXPECT_EQ(ns, before + 1);
  EXPECT_NE(sp("interning-samplf"), first);
  EXPECT_NE(sp("interning-sampl"), first);
  EXPECT_EQ(ns, before + 3);
  EXPECT_EQ(slot(first, 1), 0);
  EXPECT_EQ(slot(first, 2), 0);
  EXPECT_EQ(sp(nullptr), nullptr);
  EXPECT_EQ(sp(""), sp(""));
  EXPECT_STREQ(sp(""), "");
}

TEST_F(Symbols, HitsNeedNoMemoryAndMissesFailCleanly) {
  S known = sp("already-known");
  I before = ns;
  failAllocationAfter(1);
  EXPECT_EQ(sp("already-known"), known);
  EXPECT_EQ(sp("never-seen-before"), nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "wsfull");
  EXPECT_EQ(ns, before);
  clearError();
  state.unwind.leaving = Unwind::None;
  S later = sp("never-seen-before");
  ASSERT_NE(later, nullptr);
  EXPECT_STREQ(later, "never-seen-before");
  EXPECT_EQ(ns, before + 1);
}

TEST_F(Symbols, LengthLimitedInterning) {
  struct Case {
    cS s;
    I n;
    cS expected;
  };
  const Case cases[] = {
      {"abc", 2, "ab"}, {"abc", 10, "abc"}, {"abc", 3, "abc"}, {"abc", 0, ""},
      {"abc", -4, ""},  {"", 5, ""},        {"a\0bc", 4, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(spn(c.s, c.n), sp(c.expected)) << c.s << " " << c.n;
  EXPECT_EQ(spn(nullptr, 3), nullptr);
}

TEST_F(Symbols, StringHelpersAndOrder) {
  S d = strdupn("hello", 3);
  EXPECT_STREQ(d, "hel");
  std::free(d);
  EXPECT_EQ(strlenn("hello", 3), 3);
  EXPECT_EQ(strlenn("hi", 10), 2);
  EXPECT_EQ(strlenn("hi", 0), 0);

  struct Case {
    cS a, b;
    I expected;
  };
  const Case cases[] = {
      {"a", "b", -1}, {"b", "a", 1}, {"ab", "a", 1},   {"a", "ab", -1},
      {"", "a", -1},  {"x", "x", 0}, {"\xff", "a", 1},  // bytes compare unsigned
  };
  for (const Case& c : cases) EXPECT_EQ(SC(sp(c.a), sp(c.b)), c.expected) << c.a << " " << c.b;
}

TEST_F(FreshTable, EachRotationLeavesTheMiddleTextAtTheRoot) {
  // Single rotations (abc, cba) and double rotations (cab, acb) all end in the same shape.
  for (cS order : {"abc", "cba", "cab", "acb"}) {
    symbolsFree(SYMBOLS);
    SYMBOLS = static_cast<N>(newN());
    for (int i = 0; i < 3; i++) ASSERT_NE(spn(order + i, 1), nullptr);
    symbolsFlush();
    N root = SYMBOLS->c[1];
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(text(root), "b") << order;
    ASSERT_NE(root->c[0], nullptr);
    ASSERT_NE(root->c[1], nullptr);
    EXPECT_STREQ(text(root->c[0]), "a") << order;
    EXPECT_STREQ(text(root->c[1]), "c") << order;
    EXPECT_EQ(root->b, 0);
    EXPECT_EQ(root->c[0]->b, 0);
    EXPECT_EQ(root->c[1]->b, 0);
  }
}

TEST_F(FreshTable, ManyInsertsKeepTheTreeBalancedAndOrdered) {
  std::mt19937 random(12345);
  std::set<std::string> expected;
  std::vector<std::pair<std::string, S>> seen;
  for (int i = 0; i < 20000; i++) {
    std::string s;
    for (auto k = random() % 7; k > 0; k--) s += static_cast<char>('a' + random() % 5);
    S p = sp(s.c_str());
    ASSERT_NE(p, nullptr);
    expected.insert(s);
    seen.emplace_back(s, p);
  }
  // Ascending insertion is the worst case for an unbalanced tree.
  for (int i = 0; i < 3000; i++) {
    std::string s = "z" + std::to_string(100000 + i);
    ASSERT_NE(sp(s.c_str()), nullptr);
    expected.insert(s);
  }
  EXPECT_EQ(ns, static_cast<I>(expected.size()));
  symbolsFlush();
  int height = checkedHeight(SYMBOLS->c[1]);
  EXPECT_LE(height, 1.45 * std::log2(static_cast<double>(ns) + 2));  // the AVL bound
  std::vector<std::string> walk;
  inOrder(SYMBOLS->c[1], walk);
  EXPECT_TRUE(std::equal(walk.begin(), walk.end(), expected.begin(), expected.end()));
  for (auto& [s, p] : seen) ASSERT_EQ(sp(s.c_str()), p) << s;
}

TEST_F(Symbols, ScratchWalksTurnCountsIntoStartingPositions) {
  S a = sp("a"), b = sp("b"), c = sp("c");
  setS(1, 0);
  setS(2, 9);
  slot(a, 1) = 2;
  slot(b, 1) = 0;
  slot(c, 1) = 3;
  EXPECT_EQ(wleft(SYMBOLS, 1, 0), 5);
  EXPECT_EQ(slot(a, 1), 0);
  EXPECT_EQ(slot(b, 1), 0);
  EXPECT_EQ(slot(c, 1), 2);

  slot(a, 1) = 2;
  slot(c, 1) = 3;
  EXPECT_EQ(wright(SYMBOLS, 1, 10), 15);
  EXPECT_EQ(slot(c, 1), 10);
  EXPECT_EQ(slot(a, 1), 13);
  EXPECT_EQ(slot(b, 1), 0);

  // The other slot is independent, and setS reaches every interned text.
  EXPECT_EQ(slot(a, 2), 9);
  EXPECT_EQ(slot(sp(""), 2), 9);
  setS(1, 0);
  setS(2, 0);
  EXPECT_EQ(wleft(SYMBOLS, 1, 0), 0);
}

}  // namespace
}  // namespace w
