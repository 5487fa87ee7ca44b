// The verb $ and the text-to-number conversions: special literals, integer and float text,
// monadic format of every kind of value, and dyadic padding, decimals, casts and list pairing.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "console/startup.h"
#include "core/state.h"
#include "core/symbols.h"
#include "fail_each.h"
#include "io/print.h"
#include "parse/primitives.h"
#include "verbs/format.h"

namespace w {
namespace {

// Both the error and the unwind state are global, so each test starts by clearing them; a failure
// left by one test would otherwise be there for the next.
struct Format : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override {
    clearError();
    state.unwind.leaving = Unwind::None;
  }
};

// Builds an integer vector, type -1, which the caller must release. An empty list gives a vector
// of length 0.
K ints(std::initializer_list<I> v) {
  K z = newK(-1, static_cast<I>(v.size()));
  I i = 0;
  for (I x : v) kI(z)[i++] = x;
  return z;
}
// The length comes from the string's size, not from a terminator, so the value holds exactly those
// bytes.
K chars(const std::string& s) {
  K z = newK(-3, static_cast<I>(s.size()));
  std::memcpy(kC(z), s.data(), s.size());
  return z;
}
K sym(cS s) { return Ks(sp(s)); }
// Stores the items without taking references of its own: the list takes over the caller's, so
// callers release only the list and not what they put in it.
K list(std::initializer_list<K> v) {
  K z = newK(0, static_cast<I>(v.size()));
  I i = 0;
  for (K x : v) kK(z)[i++] = x;
  return z;
}

// The printed form of a result, or "error: " and the message when it failed.
std::string outcome(K r) {
  // The message is read from the shared state, so this must run before anything clears the error.
  if (!r) return std::string("error: ") + state.unwind.errmsg;
  K s = repr(r);
  std::string t(kC(s), static_cast<size_t>(s->n));
  cd(s);
  // The result is used up here, so callers pass a call's result straight in and must not touch it
  // again.
  cd(r);
  return t;
}

// A NaN is unequal to everything, itself included, so tests on it need isnan rather than a
// comparison.
const F nan_ = std::numeric_limits<F>::quiet_NaN();
const F inf_ = std::numeric_limits<F>::infinity();

// Index 0 means the text is no special literal. Minus signs in pairs cancel for the infinities:
// "--0I" gives 3 like "0I", and "---0I" gives 2 like "-0I". A null keeps its index under a sign,
// so "-0N" is still 1.
TEST_F(Format, SpecialLiterals) {
  struct {
    cS text;
    I index;
  } cases[] = {
      {"0N", 1},       {"-0I", 2}, {"0I", 3},   {"0n", 4},   {"-0i", 5},   {"0i", 6},
      {" \t0N \t", 1}, {"-0N", 1}, {"-0n", 4},  {"--0I", 3}, {"---0I", 2}, {"-- 0i", 6},
      {"0 N", 0},      {"0Nx", 0}, {"0N 1", 0}, {"- 0N", 0}, {"00N", 0},   {"1", 0},
      {"", 0},         {"0", 0},   {"-", 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(parseNI(c.text, static_cast<I>(std::strlen(c.text))), c.index)
        << '"' << c.text << '"';
  EXPECT_EQ(parseNI("0Nxyz", 2), 1) << "only the first n characters count";
}

// Numbers out of range stop at the infinities II and NII instead of wrapping. The text
// -9223372036854775808 gives NII too, not the null IN that has this bit pattern. A blank ends the
// number, so "12 x" is 12 while "12x" fails, and text with nothing but blanks is the null.
TEST_F(Format, TextToInteger) {
  struct {
    cS text;
    I value;
    bool ok;
  } cases[] = {
      {"42", 42, true},
      {"-5", -5, true},
      {"+5", 5, true},
      {"  7", 7, true},
      {"12 ", 12, true},
      {"12\t", 12, true},
      {"12 x", 12, true},
      {"0N", IN, true},
      {" 0N ", IN, true},
      {"-0I", NII, true},
      {"0I", II, true},
      {"0n", IN, true},
      {"-0n", IN, true},
      {"0i", II, true},
      {"", IN, true},
      {"   ", IN, true},
      {"9223372036854775807", II, true},
      {"99999999999999999999", II, true},
      {"-9223372036854775807", NII, true},
      {"-9223372036854775808", NII, true},
      {"-99999999999999999999", NII, true},
      {"12x", 0, false},
      {"1.5", 0, false},
      {"abc", 0, false},
      {"-", 0, false},
      {"+-1", 0, false},
      {"0x10", 0, false},
      {"12\r", 0, false},
  };
  for (auto& c : cases) {
    K r = formKiCS(c.text);
    // A failed conversion returns no value, so there is nothing to release before going on.
    if (!c.ok) {
      EXPECT_EQ(r, nullptr) << '"' << c.text << '"';
      EXPECT_STREQ(state.unwind.errmsg, "domain");
      continue;
    }
    ASSERT_NE(r, nullptr) << '"' << c.text << '"';
    EXPECT_EQ(r->t, 1);
    EXPECT_EQ(Ik(r), c.value) << '"' << c.text << '"';
    cd(r);
  }
  I ok;
  // Only the first n characters are read: with 2 the text is "12", with 3 it is "12+", which is
  // refused through ok and a result of 0.
  EXPECT_EQ(parseInt("12+3", 2, &ok), 12);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(parseInt("12+3", 3, &ok), 0);
  EXPECT_EQ(ok, 0);
}

// The integer literals are accepted here and become their float counterparts, "0N" a NaN and "0I"
// an infinity. Too large a number becomes an infinity and too small a one 0. Hexadecimal is read,
// "0x10" as 16, although the integer conversion refuses it.
TEST_F(Format, TextToFloat) {
  struct {
    cS text;
    F value;
    bool ok;
  } cases[] = {
      {"2.5", 2.5, true},    {"-1.5 ", -1.5, true},   {"1e3", 1000, true},  {"1E-2", 0.01, true},
      {".5", 0.5, true},     {"5.", 5, true},         {"+2", 2, true},      {" 3", 3, true},
      {"0.1", 0.1, true},    {"12", 12, true},        {"0n", nan_, true},   {"", nan_, true},
      {"0i", inf_, true},    {"-0i", -inf_, true},    {"0N", nan_, true},   {"0I", inf_, true},
      {"-0I", -inf_, true},  {"nan", nan_, true},     {"-nan", nan_, true}, {"inf", inf_, true},
      {"1e400", inf_, true}, {"-1e400", -inf_, true}, {"1e-400", 0, true},  {"0x10", 16, true},
      {"1e", 0, false},      {"12x", 0, false},       {"e5", 0, false},     {".", 0, false},
      {"+-1", 0, false},     {"1..2", 0, false},
  };
  for (auto& c : cases) {
    K r = formKfCS(c.text);
    if (!c.ok) {
      EXPECT_EQ(r, nullptr) << '"' << c.text << '"';
      EXPECT_STREQ(state.unwind.errmsg, "domain");
      continue;
    }
    ASSERT_NE(r, nullptr) << '"' << c.text << '"';
    EXPECT_EQ(r->t, 2);
    if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(Fk(r))) << '"' << c.text << '"';
    else EXPECT_EQ(Fk(r), c.value) << '"' << c.text << '"';
    cd(r);
  }
  I ok;
  EXPECT_EQ(parseFloat("2.5+1", 3, &ok), 2.5);
  EXPECT_EQ(ok, 1);
  // Correct rounding, as the platform conversion gives it.
  EXPECT_EQ(parseFloat("2.2250738585072011e-308", 23, &ok), 2.2250738585072011e-308);
  // 9007199254740993 is 2^53 + 1, which no double holds. It lies halfway between its neighbours
  // ending in 992 and 994, and the tie goes to the even one, 992.
  EXPECT_EQ(parseFloat("9007199254740993", 16, &ok), 9007199254740992.0);
  // Plain decimals of every length and scale read as the platform conversion reads them.
  uint64_t seed = 12345;
  // The seed is fixed, so a failing text comes up again on the next run. The unsigned arithmetic
  // wraps by definition, and the uses below shift down to the high bits, as the low bits of such a
  // generator repeat after short periods.
  auto next = [&] { return seed = seed * 6364136223846793005u + 1442695040888963407u; };
  for (int i = 0; i < 200000; i++) {
    char text[40];
    // Gives 1 to 20 digits and a point position from 0 to 23. Position 0 starts the number with
    // the point, and a position at or past the digit count leaves it out. With a sign and a point
    // that is at most 22 characters, well inside the buffer.
    int digits = 1 + static_cast<int>(next() >> 59) % 20,
        point = static_cast<int>(next() >> 58) % 24;
    int n = 0;
    if (next() >> 63) text[n++] = '-';
    for (int d = 0; d < digits; d++) {
      if (d == point) text[n++] = '.';
      text[n++] = static_cast<char>('0' + (next() >> 60) % 10);
    }
    double expected;
    // Reads past the sign and negates afterwards, so "-0" is expected to be a negative zero.
    std::from_chars(text + (text[0] == '-'), text + n, expected);
    if (text[0] == '-') expected = -expected;
    double got = parseFloat(text, n, &ok);
    ASSERT_EQ(ok, 1) << std::string(text, static_cast<size_t>(n));
    // Comparing the bytes tells 0.0 from -0.0, which == would take as equal.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << std::string(text, static_cast<size_t>(n));
  }
}

TEST_F(Format, Monadic) {
  // Two neighbouring rows of the verb table: the first prints as +: and the second as +, as the
  // derived cases below show.
  L plus1 = DT_VERB_OFFSET, plus2 = DT_VERB_OFFSET + 1;
  // Puts together a function value by hand from verb table rows. The code gets two slots more than
  // there are rows; a captured value takes the first slot, ahead of the rows.
  auto derived = [](std::initializer_list<L> rows, K captured) {
    K f = Kv();
    K code = newK(-4, static_cast<I>(rows.size()) + 2);
    I i = 0;
    if (captured) {
      K entry = newE(LS, captured);
      // A reference to the function's own slot, because appending may move the dictionary and kap
      // then has to store the new address there.
      K& locals = kVK(f, LOCALS);
      EXPECT_NE(kap(&locals, &entry), nullptr);
      cd(entry);
      // The code holds the address of the value's place in the entry, not the value itself. It is
      // taken only after the append, and holds as long as the function keeps its locals.
      kV(code)[i++] = &kK(kK(locals)[0])[1];
    }
    for (L r : rows) kV(code)[i++] = item(r);
    kVK(f, CODE) = code;
    return f;
  };
  struct Case {
    cS name;
    std::function<K()> make;
    // This is the printed form of the formatted result, hence the inner quotes. A one-character
    // string prints with a leading comma, so the number 1.0 is expected as ,"1" and 12 as "12".
    std::string text;
  } cases[] = {
      {"integer", [] { return Ki(12); }, "\"12\""},
      {"integer null", [] { return Ki(IN); }, "\"-9223372036854775808\""},
      {"float", [] { return Kf(2.5); }, "\"2.5\""},
      {"whole float has no point", [] { return Kf(1.0); }, ",\"1\""},
      {"float null", [] { return Kf(nan_); }, "\"nan\""},
      {"symbol", [] { return sym("abc"); }, "\"abc\""},
      {"character", [] { return Kc('a'); }, ",\"a\""},
      {"string", [] { return chars("ab"); }, "\"ab\""},
      {"nil", [] { return _n(); }, "\"\""},
      {"dictionary", [] { return Kd(); }, "\".(..)\""},
      {"integer vector",
       [] {
         return ints({1, 23});
       },
       "(,\"1\"\n \"23\")"},
      {"empty vector", [] { return ints({}); }, "()"},
      {"mixed list",
       [] {
         return list({Ki(1), Kf(2.5), sym("a")});
       },
       "(,\"1\"\n \"2.5\"\n ,\"a\")"},
      {"nested list",
       [] {
         // The nesting is kept and only the leaves turn into strings.
         return list({Ki(1), list({sym("bc"), chars("de")})});
       },
       "(,\"1\"\n (\"bc\"\n  \"de\"))"},
      {"lambda",
       [] {
         // With n set to 3 the code slot holds the source text without braces, and format adds
         // them: x+y becomes {x+y}.
         K f = Kv();
         f->n = 3;
         kVK(f, CODE) = chars("x+y");
         return f;
       },
       "\"{x+y}\""},
      {"plus over",
       [=] {
         return derived({plus2, offsetOver}, nullptr);
       },
       "\"+/\""},
      {"monadic plus each, noun left out",
       [=] {
         // The 5 is reached through the first code slot, yet must not show in the text.
         return derived({plus1, offsetEach}, Ki(5));
       },
       "\"+:'\""},
      {"each right",
       [=] {
         return derived({plus2, offsetEachright}, nullptr);
       },
       "\"+/:\""},
      {"numbered verb keeps its text",
       [=] {
         return derived({DT_SPECIAL_VERB_OFFSET, offsetEach}, nullptr);
       },
       "\"0:'\""},
      {"native function",
       [] {
         K f = Kv();
         // With n set to 2 format finds no text to give and fails, which outcome turns into the
         // "error: type" expected here.
         f->n = 2;
         return f;
       },
       "error: type"},
  };
  for (auto& c : cases) {
    // format leaves its argument to the caller, so the value is released here while outcome
    // releases the result.
    K v = c.make();
    EXPECT_EQ(outcome(format(v)), c.text) << c.name;
    cd(v);
  }
}

// A nonzero integer on the left is a width, positive to align right and negative to align left. A
// float gives width and decimals, so 10.2 is ten characters with two decimals, and a negative one
// selects exponent form aligned left. Zero casts text to a number of the left side's type. Text
// that does not fit is replaced by stars: 123.00 needs six characters, so 3.2 gives "***".
TEST_F(Format, Dyadic) {
  struct Case {
    cS name;
    std::function<K()> left, right;
    std::string text;
  } cases[] = {
      {"pad right-aligned", [] { return Ki(5); }, [] { return chars("ab"); }, "\"   ab\""},
      {"pad left-aligned", [] { return Ki(-5); }, [] { return chars("ab"); }, "\"ab   \""},
      {"too long", [] { return Ki(2); }, [] { return chars("abc"); }, "\"**\""},
      {"exact fit", [] { return Ki(3); }, [] { return chars("abc"); }, "\"abc\""},
      {"pad a number", [] { return Ki(4); }, [] { return Ki(12); }, "\"  12\""},
      {"pad a symbol", [] { return Ki(-3); }, [] { return sym("a"); }, "\"a  \""},
      {"pad a character", [] { return Ki(2); }, [] { return Kc('x'); }, "\" x\""},
      {"fixed decimals", [] { return Kf(10.2); }, [] { return Kf(3.14159); }, "\"      3.14\""},
      {"exponent decimals", [] { return Kf(-10.2); }, [] { return Kf(3.14159); }, "\"3.14e+00  \""},
      {"decimals of an integer", [] { return Kf(6.3); }, [] { return Ki(2); }, "\" 2.000\""},
      {"no decimals", [] { return Kf(4.0); }, [] { return Kf(2.6); }, "\"   3\""},
      {"decimals too wide", [] { return Kf(3.2); }, [] { return Kf(123.0); }, "\"***\""},
      {"cast to integer", [] { return Ki(0); }, [] { return chars("42"); }, "42"},
      {"cast a null", [] { return Ki(0); }, [] { return chars(" 0N "); }, "0N"},
      {"cast a character", [] { return Ki(0); }, [] { return Kc('7'); }, "7"},
      {"cast fails", [] { return Ki(0); }, [] { return chars("12x"); }, "error: domain"},
      {"cast empty to float", [] { return Kf(0.0); }, [] { return chars(""); }, "0n"},
      {"cast to float", [] { return Kf(0.0); }, [] { return chars("2.5"); }, "2.5"},
      {"cast to symbol", [] { return sym(""); }, [] { return chars("abc"); }, "`abc"},
      {"cast to symbol with a blank", [] { return sym(""); }, [] { return chars("a b"); },
       "`\"a b\""},
      {"cast needs text", [] { return Ki(0); }, [] { return Ki(12); }, "error: type"},
      {"symbol cast needs text", [] { return sym(""); }, [] { return sym("a"); }, "error: type"},
      {"other left argument", [] { return sym("a"); }, [] { return chars("x"); }, "error: type"},
      {"width each", [] { return Ki(3); },
       [] {
         // A single width applies to every item, and each number becomes a string of its own.
         return ints({1, 22});
       },
       "(\"  1\"\n \" 22\")"},
      {"pairwise",
       [] {
         return ints({3, -3});
       },
       [] {
         return list({chars("ab"), chars("cd")});
       },
       "(\" ab\"\n \"cd \")"},
      {"cast each, to a vector", [] { return Ki(0); },
       [] {
         // Results that are all integers come back as one integer vector, printed 1 2, not as a
         // general list.
         return list({chars("1"), chars("2")});
       },
       "1 2"},
      {"pairwise length",
       [] {
         return ints({1, 2});
       },
       [] {
         return list({chars("a"), chars("b"), chars("c")});
       },
       "error: length"},
      {"nested pairs keep the vector item",
       [] {
         // Width 1 pairs with the whole inner list and so applies to both its items: "ab" does not
         // fit and becomes "*", "c" fits exactly. Width 2 goes to "d" and pads it to " d".
         return ints({1, 2});
       },
       [] {
         return list({list({chars("ab"), chars("c")}), chars("d")});
       },
       "((,\"*\"\n  ,\"c\")\n \" d\")"},
      {"nested length",
       [] {
         // The outer lists agree with one item each; the mismatch is a level down, two widths
         // against one string.
         return list({ints({1, 2})});
       },
       [] { return list({list({chars("a")})}); }, "error: length"},
      {"error inside a list", [] { return Ki(0); },
       [] {
         // The first item converts, but the failure of the second makes the whole call fail, with
         // no partial list.
         return list({chars("1"), chars("x")});
       },
       "error: domain"},
      {"empty list", [] { return Ki(3); }, [] { return ints({}); }, "()"},
  };
  for (auto& c : cases) {
    clearError();
    K a = c.left(), b = c.right();
    EXPECT_EQ(outcome(dollar(a, b)), c.text) << c.name;
    cd(a);
    cd(b);
  }
}

// A function that called itself once per level would need 200000 frames here. That goes for format
// and dollar, and also for the release of the nested values at the end.
TEST_F(Format, DeepListsNeedNoDeepStack) {
  constexpr I depth = 200000;
  K deep = Ki(7);
  for (I i = 0; i < depth; i++) {
    // Each new list takes over the only reference to the one before, so a single release of the
    // outermost frees the whole chain.
    K l = newK(0, 1);
    kK(l)[0] = deep;
    deep = l;
  }
  K f = format(deep);
  ASSERT_NE(f, nullptr);
  K width = Ki(2);
  K d = dollar(width, deep);
  ASSERT_NE(d, nullptr);
  // Walks down without taking references; d still owns every level.
  K x = d;
  for (I i = 0; i < depth; i++) {
    ASSERT_EQ(x->t, 0);
    x = kK(x)[0];
  }
  EXPECT_EQ(std::string(kC(x), static_cast<size_t>(x->n)), " 7");
  cd(f);
  cd(d);
  cd(width);
  cd(deep);
}

// Every allocation that can fail is made to fail in turn: each failure reports "wsfull" and
// releases everything it had built.
TEST_F(Format, FailedAllocationsReleaseEverything) {
  // The operands are made before any allocation is set to fail, and outside the span in which
  // failEachAllocation compares the memory in use.
  K a = ints({3, -3});
  K b = list({list({chars("ab"), Ki(5)}), chars("cd")});
  K nested = list({Ki(1), list({Kf(2.5), ints({3, 4})}), chars("x")});
  K width = Ki(-4);
  // The operations capture the operands by reference and run many times, so the operands may be
  // released only after the loop.
  std::function<K()> operations[] = {
      [&] { return dollar(a, b); },
      [&] { return format(nested); },
      [&] { return dollar(width, nested); },
  };
  for (auto& operation : operations) failEachAllocation(operation, 100);
  cd(a);
  cd(b);
  cd(nested);
  cd(width);
}

// Symbols, characters and strings give zero-terminated text, other values and a null pointer give
// null. Only the values are released here, never the returned texts.
TEST_F(Format, CSK) {
  K s = sym("ab"), c = Kc('x'), v = chars("cd"), i = Ki(1);
  EXPECT_STREQ(CSK(s), "ab");
  EXPECT_STREQ(CSK(c), "x");
  EXPECT_STREQ(CSK(v), "cd");
  EXPECT_EQ(CSK(i), nullptr);
  EXPECT_EQ(CSK(nullptr), nullptr);
  cd(s);
  cd(c);
  cd(v);
  cd(i);
}

// With no precision set, a float's text is the shortest that reads back to it: it reads back,
// and it has as many significant digits as the smallest "%.*g" precision that does.
TEST_F(Format, ShortestTextReadsBackWithFewestDigits) {
  I saved = PP;
  PP = 0;
  // Chosen for the edges of the format: the smallest subnormal, the smallest normal and the
  // largest double, halves, and powers of ten on both sides of exponent notation.
  std::vector<F> values = {0.1,
                           0.3,
                           1.0 / 3,
                           2.0 / 3,
                           1e16,
                           9999999999999998.0,
                           1e-5,
                           0.0001,
                           5e-324,
                           2.2250738585072014e-308,
                           1.7976931348623157e308,
                           1710028800.5,
                           123456789.0,
                           -0.5,
                           100.0,
                           1e22,
                           1e23};
  // Must not be zero, since the shifts and exclusive ors below would then produce zero for ever.
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; i++) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    F f;
    std::memcpy(&f, &bits, sizeof f);
    // Random bits can also form a NaN or an infinity, which have no digits to count.
    if (std::isfinite(f)) values.push_back(f);
  }
  for (F f : values) {
    C buf[FLOAT_TEXT_MAX + 1];
    I n = formatG(buf, f);
    // formatG returns the length, and strtod and strchr need a terminator; the buffer has one
    // extra place for it.
    buf[n] = 0;
    ASSERT_EQ(std::strtod(buf, nullptr), f) << buf;
    int fewest = 1;
    // Stops at 17 without trying it, because 17 significant digits are enough to read back any
    // double.
    for (; fewest < 17; fewest++) {
      char reference[64];
      std::snprintf(reference, sizeof reference, "%.*g", fewest, f);
      if (std::strtod(reference, nullptr) == f) break;
    }
    std::string digits;
    // Stops at the 'e', so the digits of the exponent are not counted.
    for (I j = 0; j < n && buf[j] != 'e'; j++)
      if (buf[j] >= '0' && buf[j] <= '9') digits += buf[j];
    digits.erase(0,
                 std::min(digits.find_first_not_of('0'), digits.size()));  // leading zeros of 0.001
    // With a point or an exponent every remaining digit counts, so the number must match exactly.
    // A plain 100 has the digits "100", of which only the first is significant, and "%.1g" reads
    // back to it as well.
    if (std::strchr(buf, '.') || std::strchr(buf, 'e'))
      ASSERT_EQ(static_cast<int>(digits.size()), fewest) << buf;
    else  // a whole number: its trailing zeros are not significant
      ASSERT_LE(static_cast<int>(digits.find_last_not_of('0') + 1), fewest) << buf;
  }
  PP = saved;
}

}  // namespace
}  // namespace w
