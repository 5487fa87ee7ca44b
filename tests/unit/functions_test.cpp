// The views of function objects read what the compiler and the calls put there, by kind; a
// checked build stops at a view of the wrong kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/startup.h"
#include "core/functions.h"
#include "core/state.h"
#include "core/tree.h"
#include "eval/execute.h"
#include "parse/compile.h"
#include "parse/primitives.h"

namespace w {
namespace {

// The tests share one interpreter, so names they define, such as viewed and g, outlast them; SetUp
// clears only the error state.
struct Functions : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override {
    clearError();
    state.unwind.leaving = Unwind::None;
  }
};

// A failed evaluation is recorded but does not end the test, and null comes back. Otherwise the
// caller owns the result and releases it with cd.
K evaluated(cS text) {
  K z = X(text);
  EXPECT_TRUE(z) << text << ": " << state.unwind.errmsg;
  return z;
}

std::string textOf(K x) { return std::string(kC(x), static_cast<size_t>(x->n)); }

TEST_F(Functions, LambdaBeforeAndAfterItsFirstCall) {
  cd(evaluated("viewed:{[a;b] c:a+b; c*2}"));
  K f = evaluated("viewed");
  ASSERT_EQ(f->n, KIND_LAMBDA);
  // This one view serves before and after the call: its accessors read f afresh, so f must be held
  // until the last of them.
  LambdaView lambda(f);
  EXPECT_EQ(textOf(lambda.text()), "[a;b] c:a+b; c*2");
  ASSERT_EQ(lambda.parameters()->n, 2);
  EXPECT_STREQ(ES(DI(lambda.parameters(), 0)), "a");
  EXPECT_STREQ(ES(DI(lambda.parameters(), 1)), "b");
  ASSERT_EQ(lambda.locals()->n, 1);
  EXPECT_STREQ(ES(DI(lambda.locals(), 0)), "c");
  EXPECT_EQ(lambda.frame(), nullptr);
  EXPECT_EQ(lambda.body(), nullptr);
  EXPECT_EQ(lambda.boundArguments(), nullptr);
  EXPECT_EQ(lambda.copyDepth(), 0);
  EXPECT_STREQ(lambda.directory(), d_);

  // c becomes 1+2 = 3 and the result is 3*2 = 6; the 3 is what stays in the frame.
  K z = evaluated("viewed[1;2]");
  EXPECT_EQ(Ik(z), 6);
  cd(z);
  // The frame: the parameters, emptied after the call, then the local with its last value.
  ASSERT_TRUE(lambda.frame());
  ASSERT_EQ(lambda.frame()->n, 3);
  EXPECT_STREQ(ES(DI(lambda.frame(), 2)), "c");
  EXPECT_EQ(Ik(EV(DI(lambda.frame(), 2))), 3);
  ASSERT_TRUE(lambda.body());
  UnitView body(lambda.body());
  EXPECT_EQ(body.kind(), KIND_UNIT);
  EXPECT_EQ(body.generation(), treeGeneration);
  EXPECT_TRUE(body.plan());
  cd(f);
}

TEST_F(Functions, ProjectionsBindTheirArguments) {
  K p = evaluated("{x+y}[;2]");
  ASSERT_EQ(p->n, KIND_LAMBDA);
  // The list still belongs to p, so it is read before cd(p) and not released by itself. The
  // omitted first argument keeps its place as a null: (null; 2).
  K bound = LambdaView(p).boundArguments();
  ASSERT_TRUE(bound);
  ASSERT_EQ(bound->n, 2);
  EXPECT_EQ(kK(bound)[0], nullptr);
  EXPECT_EQ(Ik(kK(bound)[1]), 2);
  cd(p);

  // 2+ is a derived verb: the noun captured in an entry of its own, then the dyadic row.
  K d = evaluated("(2+)");
  ASSERT_EQ(d->n, KIND_DERIVED);
  DerivedView verb(d);
  EXPECT_EQ(verb.boundArguments(), nullptr);
  ASSERT_EQ(verb.captured()->n, 1);
  V* items = verb.items();
  // The item is the address of the captured entry's value, not the value itself, hence the K* read
  // on the next line.
  EXPECT_EQ(items[0], EVP(DI(verb.captured(), 0)));
  EXPECT_EQ(Ik(*static_cast<K*>(items[0])), 2);
  EXPECT_EQ(items[1], item(rowPlus));
  EXPECT_EQ(items[2], nullptr);
  cd(d);
}

TEST_F(Functions, BracketApplicationKeepsItsArgumentUnit) {
  cd(evaluated("g:{x}"));
  K line = wd("g[1;2]", 6);
  ASSERT_TRUE(line);
  UnitView unit(line);
  // An item may also be a row, which must not be read through a K*, so this is ruled out before
  // the cast.
  ASSERT_TRUE(unit.items()[0] && !isRow(unit.items()[0]));
  K bracket = *static_cast<K*>(unit.items()[0]);
  ASSERT_EQ(bracket->n, KIND_UNIT);
  UnitView application(bracket);
  ASSERT_TRUE(application.bracketArguments());
  // The brackets 1;2 become four items: 1, the separator, 2 and the closing null.
  V* arguments = UnitView(application.bracketArguments()).items();
  EXPECT_EQ(Ik(*static_cast<K*>(arguments[0])), 1);
  EXPECT_TRUE(Item{arguments[1]}.isSeparator());
  EXPECT_EQ(Ik(*static_cast<K*>(arguments[2])), 2);
  EXPECT_EQ(arguments[3], nullptr);
  EXPECT_EQ(unit.bracketArguments(), nullptr);
  cd(line);
}

#ifdef W_CHECK_KINDS
TEST_F(Functions, AViewOfAnotherKindStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  K d = evaluated("(2+)");
  // Braces matter here: with parentheses the statement would declare a new variable d instead of
  // viewing this one.
  EXPECT_DEATH(LambdaView{d}, "a function of kind 1 read as a lambda");
  EXPECT_DEATH(UnitView{d}, "read as a unit");
  cd(d);
}
#endif

}  // namespace
}  // namespace w
