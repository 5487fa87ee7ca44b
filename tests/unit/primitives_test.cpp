// The primitive table: rows found at start-up, classification of items, and valence.
#include <gtest/gtest.h>

#include "console/startup.h"
#include "eval/execute.h"
#include "parse/primitives.h"

using namespace w;

namespace {

class Primitives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
};

TEST_F(Primitives, IndexGlobalsAreFoundByFunction) {
  struct Case {
    L value, expected;
  } cases[] = {
      {DT_SIZE, 137},
      {DT_END_OFFSET, 1},
      {DT_ADVERB_OFFSET, 7},
      {DT_VERB_OFFSET, 21},
      {DT_SPECIAL_VERB_OFFSET, 61},
      {offsetOver, 7},
      {offsetScan, 8},
      {offsetEach, 9},
      {offsetEachright, 10},
      {offsetEachleft, 11},
      {offsetEachpair, 12},
      {row(offsetWhat), 48},
      {row(offsetAt), 46},
      {row(offsetDot), 58},
      {row(offsetColon), 60},
      {row(offsetJoin), 52},
      {row(offsetSSR), 128},
      {row(offset3m), 67},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected);
  EXPECT_EQ(DT_ROWS, 138);
}

TEST_F(Primitives, Classification) {
  K x = Ki(1);
  V slot = &x;
  EXPECT_EQ(sva(slot), 0);
  for (L r : {0L, 1L, 2L, 6L}) EXPECT_EQ(sva(item(r)), 0) << r;
  EXPECT_EQ(sva(item(21)), 1);
  EXPECT_EQ(sva(item(22)), 2);
  EXPECT_EQ(sva(item(10)), 2);  // each-right carries an arity
  EXPECT_EQ(VA(item(7)), 1);
  EXPECT_EQ(VA(item(3)), 0);
  EXPECT_EQ(VA(slot), 0);
  EXPECT_EQ(bk(item(1)), 1);
  EXPECT_EQ(verbsChar(item(21)), '+');
  EXPECT_EQ(verbsChar(item(22)), '+');
  EXPECT_EQ(verbsChar(item(61)), 0);
  EXPECT_EQ(verbsChar(item(100)), 0);
  EXPECT_EQ(adverbsChar(item(10)), '/');
  EXPECT_EQ(adverbsChar(item(12)), '\'');
  EXPECT_EQ(charsVerb('a'), 20);
  EXPECT_EQ(charsVerb(':'), 19);
  EXPECT_EQ(charsAdverb('\\'), 1);
  EXPECT_EQ(isCharVerb('#'), 1);
  EXPECT_EQ(isCharVerb('a'), 0);
  EXPECT_EQ(kdefClass(99), 1);
  EXPECT_EQ(kdefClass(128), 1);
  EXPECT_EQ(kdefClass(100), 0);
  EXPECT_STREQ(DT[27].text, "%%");
  EXPECT_STREQ(DT[97].text, "_exit");
  EXPECT_STREQ(DT[129].text, " \\");
  cd(x);
}

TEST_F(Primitives, ValenceWalksDerivedVerbs) {
  struct Case {
    const char* text;
    I expected;
  } cases[] = {
      {"+/", 2},        {"2+", 1}, {"{x+y}[;1]", 1}, {"{x+y+z}[1]", 2},
      {"{[a;b] a}", 2}, {"-:", 1}, {"+", 2},         {"1 2", 0},
  };
  for (const Case& c : cases) {
    K v = X(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(valence(&v), c.expected) << c.text;
    cd(v);
  }
  K f = X("f:{x+y};f/");
  ASSERT_TRUE(f);
  EXPECT_EQ(valence(&f), 2);
  cd(f);
  EXPECT_EQ(valence(offsetAt), 4);
  EXPECT_EQ(valence(offsetDot), 4);
  EXPECT_EQ(valence(offsetWhat), 3);
  EXPECT_EQ(FF(2.75), 0.75);
  EXPECT_EQ(FF(-2.75), -0.75);
  EXPECT_EQ(maX(3, 4), 4);
  EXPECT_EQ(miN(3, 4), 3);
}

}  // namespace
