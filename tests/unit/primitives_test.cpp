// The primitive table: its row indices, classification of items, and valence.
#include <gtest/gtest.h>

#include "console/startup.h"
#include "eval/execute.h"
#include "parse/primitives.h"
#include "sys/kdef.h"

using namespace w;

namespace {

// Pins the primitive table from three sides: row numbers written as literals, the classification
// of pointers to rows and to ordinary slots, and the argument counts of parsed functions. The
// suite setup starts the interpreter only while NIL is still unset, so it can share a process with
// other suites. Values made by Ki, X or kdef are released with cd in the test that made them.
class Primitives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
};

TEST_F(Primitives, RowIndicesKeepTheLayout) {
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
  // One more than DT_SIZE, so row 137 exists beyond the rows 0 to 136.
  EXPECT_EQ(DT_ROWS, 138);
}

TEST_F(Primitives, ItemTests) {
  // The address of x lies outside the table, so the last case must come out as no kind of item.
  K x = Ki(1);
  struct Case {
    V p;
    bool verb, adverb, separator;
    I arity;
  } cases[] = {
      {item(0), false, false, false, 0},           {item(rowEnd), false, false, true, 0},
      {item(rowEmpty3), false, false, false, 0},   {item(rowOver), false, true, false, 0},
      {item(rowEachright), false, true, false, 2},  // an adverb, though it carries an arity
      {item(rowFlip), true, false, false, 1},      {item(rowPlus), true, false, false, 2},
      {item(rowSsr), true, false, false, 3},       {&x, false, false, false, 0},
  };
  for (const Case& c : cases) {
    Item i{c.p};
    EXPECT_EQ(i.isVerb(), c.verb) << c.p;
    EXPECT_EQ(i.isAdverb(), c.adverb) << c.p;
    EXPECT_EQ(i.isSeparator(), c.separator) << c.p;
    EXPECT_EQ(i.arity(), c.arity) << c.p;
    EXPECT_EQ(i.isVerbOrAdverb(), c.verb || c.adverb) << c.p;
  }
  cd(x);
}

TEST_F(Primitives, Classification) {
  K x = Ki(1);
  V slot = &x;
  EXPECT_EQ(Item{slot}.arity(), 0);
  for (L r : {0L, 1L, 2L, 6L}) EXPECT_EQ(Item{item(r)}.arity(), 0) << r;
  // Verb rows come in pairs with the one-argument form first: 21 and 22 share the character + but
  // have arity 1 and 2.
  EXPECT_EQ(Item{item(21)}.arity(), 1);
  EXPECT_EQ(Item{item(22)}.arity(), 2);
  EXPECT_EQ(Item{item(10)}.arity(), 2);  // each-right carries an arity
  EXPECT_TRUE(Item{item(7)}.isVerbOrAdverb());
  EXPECT_FALSE(Item{item(3)}.isVerbOrAdverb());
  EXPECT_FALSE(Item{slot}.isVerbOrAdverb());
  EXPECT_TRUE(Item{item(1)}.isSeparator());
  EXPECT_EQ(verbsChar(item(21)), '+');
  EXPECT_EQ(verbsChar(item(22)), '+');
  EXPECT_EQ(verbsChar(item(61)), 0);
  EXPECT_EQ(verbsChar(item(100)), 0);
  EXPECT_EQ(adverbsChar(item(10)), '/');
  EXPECT_EQ(adverbsChar(item(12)), '\'');
  // Rows 21 to 60 hold two rows for each verb character, which gives 20 characters with indices 0
  // to 19. The colon is last at 19, and 20 is the answer for a character that is no verb.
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

// Bound arguments are subtracted: {x+y+z}[1] leaves 3 - 1 = 2 and {x+y}[;1] leaves 1, while a
// value that is no function gives 0.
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
  // The fraction keeps the sign of its argument, so -2.75 gives -0.75 and not the 0.25 that
  // rounding down would give.
  EXPECT_EQ(FF(2.75), 0.75);
  EXPECT_EQ(FF(-2.75), -0.75);
  EXPECT_EQ(maX(3, 4), 4);
  EXPECT_EQ(miN(3, 4), 3);
}

// The rows the executor treats as text-defined are exactly the rows that have a definition.
TEST_F(Primitives, TextDefinedRowsAreTheRowsWithADefinition) {
  I defined = 0;
  for (L r = 0; r < DT_SIZE; r++) {
    K d = kdef(r);
    EXPECT_EQ(kdefClass(r), d ? 1 : 0) << "row " << r << " " << (DT[r].text ? DT[r].text : "");
    if (d) {
      defined++;
      cd(d);
    }
  }
  EXPECT_EQ(defined, KDEF_COUNT);
  // The indices on either side of the loop's range, -1 and 137, must answer 0 as well.
  EXPECT_EQ(kdefClass(-1), 0);
  EXPECT_EQ(kdefClass(DT_SIZE), 0);
}

}  // namespace
