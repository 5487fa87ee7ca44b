// The shape and restructuring verbs under allocation failure: every failing allocation in turn
// must release all the verb had built and leave its operands as they were; the verb's result
// once it succeeds is checked by its text. Also `last`, which the language reaches only indirectly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/startup.h"
#include "core/state.h"
#include "eval/execute.h"
#include "io/print.h"
#include "parse/primitives.h"
#include "verbs/shape.h"
#include "verbs/verbs.h"

namespace w {
namespace {

struct Shape : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void TearDown() override {
    failAllocationAfter(0);
    clearError();
    state.unwind.leaving = Unwind::None;
  }
};

// A value from language text; the test fails when the text does not evaluate.
K value(cS text) {
  K x = X(text);
  EXPECT_NE(x, nullptr) << text;
  return x;
}

// The text form on one line: a line break and the indent after it become a semicolon.
std::string text(K x) {
  K r = repr(x);
  std::string s = r ? std::string(kC(r), static_cast<size_t>(r->n)) : "(repr failed)";
  cd(r);
  std::string line;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\n') {
      line += s[i];
      continue;
    }
    line += ';';
    while (i + 1 < s.size() && s[i + 1] == ' ') i++;
  }
  return line;
}

// The reference counts of x and of everything it holds, in walk order.
void counts(K x, std::vector<I>& out) {
  out.push_back(rc(x));
  if (x->t == T_LIST || x->t == T_DICT)
    for (I i = 0; i < x->n; i++) counts(kK(x)[i], out);
}

struct Operand {
  K value;
  std::string text;
  std::vector<I> counts;
};

Operand operand(cS source) {
  Operand o{value(source), {}, {}};
  if (o.value) {
    o.text = text(o.value);
    counts(o.value, o.counts);
  }
  return o;
}

void expectIntact(const Operand& o, cS where) {
  std::vector<I> now;
  counts(o.value, now);
  EXPECT_EQ(text(o.value), o.text) << where;
  EXPECT_EQ(now, o.counts) << where;
}

// Runs call with the n-th allocation failing for n = 1, 2, ... until it succeeds.
template <class Call>
void sweep(Call call, const std::vector<const Operand*>& operands, cS expected, cS name) {
  for (I n = 1;; n++) {
    F before = mUsed;
    failAllocationAfter(n);
    K z = call();
    failAllocationAfter(0);
    if (!z) {
      EXPECT_STREQ(state.unwind.errmsg, "wsfull") << name << " failing allocation " << n;
      EXPECT_EQ(mUsed, before) << name << " leaked at failing allocation " << n;
      clearError();
      state.unwind.leaving = Unwind::None;
      for (const Operand* o : operands) expectIntact(*o, name);
      ASSERT_LT(n, 100000) << name;
      continue;
    }
    EXPECT_EQ(text(z), expected) << name;
    cd(z);
    EXPECT_EQ(mUsed, before) << name << " leaked";
    for (const Operand* o : operands) expectIntact(*o, name);
    return;
  }
}

struct Dyadic {
  Fn2 verb;
  cS name, left, right, expected;
};

struct Monadic {
  Fn1 verb;
  cS name, operand, expected;
};

TEST_F(Shape, DyadicVerbsReleaseEverythingOnFailure) {
  const Dyadic cases[] = {
      {take_reshape, "take", "5", "1 2", "1 2 1 2 1"},
      {take_reshape, "take back", "-7", "1 2 3", "3 1 2 3 1 2 3"},
      {take_reshape, "take list", "3", "(1;\"a\";`b)", "(1;\"a\";`b)"},
      {take_reshape, "take demoted", "2", "(1;2;\"a\")", "1 2"},
      {take_reshape, "take empty", "2", "()", "(;)"},
      {take_reshape, "reshape", "2 3", "0 1 2 3", "(0 1 2;3 0 1)"},
      {take_reshape, "reshape list", "2 2", "(1;\"a\";`b)", "((1;\"a\");(`b;1))"},
      {take_reshape, "reshape deep", "2 1 2", "\"abc\"", "(,\"ab\";,\"ca\")"},
      {drop_cut, "drop", "1", "(1;\"a\";`b)", "(\"a\";`b)"},
      {drop_cut, "drop vector", "-2", "1 2 3 4", "1 2"},
      {drop_cut, "cut", "0 1 3", "(1;2;\"a\";\"b\";`c)", "(,1;(2;\"a\");(\"b\";`c))"},
      {drop_cut, "cut vector", "1 3", "\"abcd\"", "(\"bc\";,\"d\")"},
      {rotate_mod, "rotate", "1", "(1;\"a\";`b)", "(\"a\";`b;1)"},
      {rotate_mod, "dictionary", "`a`b", "(1;\"x\")", ".((`a;1;);(`b;\"x\";))"},
      {join, "join vectors", "1 2", "3", "1 2 3"},
      {join, "join general", "(1;\"a\")", "1.5 2.5", "(1;\"a\";1.5;2.5)"},
  };
  for (const Dyadic& c : cases) {
    Operand a = operand(c.left), b = operand(c.right);
    if (!a.value || !b.value) continue;
    sweep([&] { return c.verb(a.value, b.value); }, {&a, &b}, c.expected, c.name);
    cd(a.value);
    cd(b.value);
  }
}

TEST_F(Shape, MonadicVerbsReleaseEverythingOnFailure) {
  const Monadic cases[] = {
      {flip, "flip vectors", "(1 2 3;4 5 6)", "(1 4;2 5;3 6)"},
      {flip, "flip general", "((1;\"a\");2 3)", "(1 2;(\"a\";3))"},
      {first, "first", "(1 2;3)", "1 2"},
      {first, "first empty", "0#`", "`"},
      {last, "last", "(1 2;3 4 5)", "3 4 5"},
      {last, "last vector", "1.5 2.5", "2.5"},
      {last, "last empty string", "\"\"", "\" \""},
      {last, "last empty list", "()", ""},
      {last, "last atom", "`a", "`a"},
      {reverse, "reverse", "(1;\"a\";`b)", "(`b;\"a\";1)"},
      {reverse, "reverse string", "\"abc\"", "\"cba\""},
      {where, "where", "2 0 1", "0 0 2"},
      {shape, "shape", "((1 2;3 4);(5 6;7 8))", "2 2 2"},
      {enumerate, "odometer", "2 2", "(0 0;0 1;1 0;1 1)"},
      {enumerate, "names", "`a`b!(1;\"x\")", "`a `b"},
      {enlist, "enlist", "1 2", ",1 2"},
      {count, "count", "(1;\"a\")", "2"},
  };
  for (const Monadic& c : cases) {
    Operand x = operand(c.operand);
    if (!x.value) continue;
    sweep([&] { return c.verb(x.value); }, {&x}, c.expected, c.name);
    cd(x.value);
  }
}

// Item counts are deep: a result holding an item three times raises it by three, and
// releasing the result gives all three back.
TEST_F(Shape, TakenItemsKeepTheirCounts) {
  K x = value("(1 2;\"ab\")");
  K n = value("5");
  ASSERT_TRUE(x && n);
  K item = kK(x)[0];
  I before = rc(item);
  K z = take_reshape(n, x);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(rc(item), before + 3);
  cd(z);
  EXPECT_EQ(rc(item), before);
  cd(n);
  cd(x);
}

}  // namespace
}  // namespace w
